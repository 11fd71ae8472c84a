#include "serial/PortScan.h"
#include "serial/EmptyUartSlot.h"
#include "serial/SerialLink.h"
#include "serial/TtyDriver.h"
#include "support/PseudoTerminal.h"
#include "ui/MainView.h"
#include "ui/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// Records what is done to the port list, with a combo box's rules for it; any
// other control touched is a failure, since the scan owns only the list.
class PortListRecorder : public MainView {
public:
    struct Entry {
        std::string text;
        std::string detail;
    };
    std::vector<Entry> entries;
    std::string editText;
    bool enabled = false;

    void enable(ControlId id, bool on) override {
        expectPortList(id);
        enabled = on;
    }
    bool isEnabled(ControlId id) const override {
        expectPortList(id);
        return enabled;
    }
    void show(ControlId id, bool) override { expectPortList(id); }
    void setText(ControlId id, const char* text) override {
        expectPortList(id);
        editText = text;
    }
    int getText(ControlId id, char* buffer, int size) const override {
        expectPortList(id);
        return copyText(editText, buffer, size);
    }
    void setToolTip(ControlId id, const char*) override { expectPortList(id); }
    void setCheck(ControlId id, int) override { expectPortList(id); }
    int check(ControlId id) const override {
        expectPortList(id);
        return 0;
    }
    void comboReset(ControlId id) override {
        expectPortList(id);
        entries.clear();
    }
    void comboAdd(ControlId id, const char* text) override {
        expectPortList(id);
        entries.push_back({text, {}});
    }
    int comboCount(ControlId id) const override {
        expectPortList(id);
        return static_cast<int>(entries.size());
    }
    void comboSelect(ControlId id, int) override { expectPortList(id); }
    int comboSelection(ControlId id) const override {
        expectPortList(id);
        return -1;
    }
    int comboItemText(ControlId id, int index, char* buffer, int size) const override {
        expectPortList(id);
        return inRange(index) ? copyText(entries[static_cast<size_t>(index)].text, buffer, size)
                              : -1;
    }
    void comboDelete(ControlId id, int index) override {
        expectPortList(id);
        if (inRange(index))
            entries.erase(entries.begin() + index);
    }
    void comboSetItemDetail(ControlId id, int index, const char* detail) override {
        expectPortList(id);
        ASSERT_TRUE(inRange(index));
        entries[static_cast<size_t>(index)].detail = detail;
    }
    void setPicture(ControlId id, BitmapId) override { expectPortList(id); }
    BitmapId picture(ControlId id) const override {
        expectPortList(id);
        return BitmapId::None;
    }
    void messageBox(const char*, const char*) override { ADD_FAILURE() << "message box"; }
    void startStatusTimer() override { ADD_FAILURE() << "timer started"; }
    void stopStatusTimer() override { ADD_FAILURE() << "timer stopped"; }
    void repaintNow(ControlId id) override { expectPortList(id); }
    void endDialog() override { ADD_FAILURE() << "dialog ended"; }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Entry& entry : entries)
            result.push_back(entry.text);
        return result;
    }

private:
    static void expectPortList(ControlId id) { EXPECT_EQ(id, IDC_PORT_LIST); }
    bool inRange(int index) const { return index >= 0 && index < static_cast<int>(entries.size()); }
    static int copyText(const std::string& text, char* buffer, int size) {
        const int n = std::min(static_cast<int>(text.size()), size - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = '\0';
        return n;
    }
};

class PortScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(deviceDir.isValid());
        qputenv("NOLVANE_DEVICE_DIR", QFile::encodeName(deviceDir.path()));
    }
    void TearDown() override {
        serialClose();
        qunsetenv("NOLVANE_DEVICE_DIR");
    }
    QString devicePath(const char* name) const { return deviceDir.filePath(QLatin1String(name)); }
    void offer(const PseudoTerminal& device, const char* name) const {
        ASSERT_TRUE(device.isValid());
        ASSERT_TRUE(device.linkAs(devicePath(name)));
    }
    static std::vector<int> numbers(const std::vector<PortInfo>& ports) {
        std::vector<int> result;
        for (const PortInfo& port : ports)
            result.push_back(port.number);
        return result;
    }

    QTemporaryDir deviceDir;
};

int openDescriptorCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                .size());
}

} // namespace

TEST_F(PortScanTest, ProbeListsPresentPortsOnly) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    PseudoTerminal busyCom13;
    PseudoTerminal com40;
    PseudoTerminal beyondTheTable;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    offer(busyCom13, "ttyUSB4");
    offer(com40, "ttyACM15");
    offer(beyondTheTable, "ttyACM16");
    QSerialPort otherProgram(devicePath("ttyUSB4"));
    ASSERT_TRUE(otherProgram.open(QIODevice::ReadWrite));

    // A terminal that its creator has not yet unlocked fails to open with EIO.
    const int lockedMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(lockedMaster, 0);
    ASSERT_EQ(::grantpt(lockedMaster), 0);
    ASSERT_EQ(
        ::symlink(::ptsname(lockedMaster), QFile::encodeName(devicePath("ttyS5")).constData()), 0);

    QFile regularFile(devicePath("ttyS1"));
    ASSERT_TRUE(regularFile.open(QIODevice::WriteOnly));
    regularFile.close();
    QFile forbiddenFile(devicePath("ttyUSB5"));
    ASSERT_TRUE(forbiddenFile.open(QIODevice::WriteOnly));
    forbiddenFile.close();
    ASSERT_TRUE(forbiddenFile.setPermissions(QFileDevice::Permissions()));
    ASSERT_TRUE(QDir(deviceDir.path()).mkdir(QStringLiteral("ttyS2")));
    ASSERT_TRUE(QFile::link(devicePath("nothing"), devicePath("ttyS3")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), devicePath("ttyS4")));

    const int descriptorsBefore = openDescriptorCount();
    const std::vector<PortInfo> ports = probePorts();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    ::close(lockedMaster);

    EXPECT_EQ(numbers(ports), (std::vector<int>{1, 12, 13, 40}));
    for (const PortInfo& port : ports) {
        SCOPED_TRACE(port.number);
        EXPECT_EQ(port.path, serialDevicePath(port.number));
        // Pseudo-terminals have no adapter behind them.
        EXPECT_TRUE(port.description.isEmpty());
    }
}

TEST_F(PortScanTest, UartSlotWithoutHardwareIsNotListed) {
    QString emptySlot;
    for (int n = 0; n < 32 && emptySlot.isEmpty(); ++n) {
        const QString path = QStringLiteral("/dev/ttyS%1").arg(n);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        serial_struct info{};
        if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN)
            emptySlot = path;
        if (fd >= 0)
            ::close(fd);
    }
    if (emptySlot.isEmpty())
        GTEST_SKIP() << "this machine has no UART slot without hardware";
    ASSERT_TRUE(QFile::link(emptySlot, devicePath("ttyS0")));
    EXPECT_TRUE(probePorts().empty());
}

// USB serial adapters and CDC ACM modems report the port type as unknown for
// every working port; only the serial core's empty UART slots are hidden.
TEST(EmptyUartSlotTest, OnlyASerialCoreSlotWithoutAUartIsEmpty) {
    const struct {
        const char* what;
        const char* name;
        const char* driver;
        std::optional<int> reportedType;
        bool empty;
    } cases[] = {
        {"FTDI adapter", "ttyUSB0", "ftdi_sio", PORT_UNKNOWN, false},
        {"CH340 adapter", "ttyUSB3", "ch341-uart", PORT_UNKNOWN, false},
        {"CP210x adapter", "ttyUSB1", "cp210x", PORT_UNKNOWN, false},
        {"CDC ACM modem", "ttyACM0", "cdc_acm", PORT_UNKNOWN, false},
        {"8250 slot with a UART", "ttyS0", "serial8250", PORT_16550A, false},
        {"8250 slot without a UART", "ttyS1", "serial8250", PORT_UNKNOWN, true},
        {"serial-core slot with a UART (Linux 6.5 on)", "ttyS0", "port", PORT_16550A, false},
        {"serial-core slot without a UART (Linux 6.5 on)", "ttyS3", "port", PORT_UNKNOWN, true},
        {"ttyS without /sys, no UART", "ttyS2", "", PORT_UNKNOWN, true},
        {"ttyS without /sys, with a UART", "ttyS2", "", PORT_16550A, false},
        {"USB adapter without /sys", "ttyUSB0", "", PORT_UNKNOWN, false},
        {"pseudo-terminal", "4", "", std::nullopt, false},
        // A link ttyS0 in the device directory to /dev/pts/7 is judged by its
        // target's name, which is no ttyS name.
        {"link to a pseudo-terminal", "7", "", std::nullopt, false},
        {"8250 slot that does not answer the query", "ttyS1", "serial8250", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isEmptyUartSlot(QString::fromLatin1(c.name), QString::fromLatin1(c.driver),
                                  c.reportedType),
                  c.empty);
    }
}

// The driver is looked up for the device a path finally leads to: a link in
// the device directory names its target, and a pseudo-terminal has no driver.
TEST_F(PortScanTest, DriverIsThatOfTheDeviceBehindTheLink) {
    PseudoTerminal pty;
    offer(pty, "ttyS0");
    const QString ptyName = QFileInfo(pty.devicePath()).fileName();
    EXPECT_EQ(ttyDeviceName(devicePath("ttyS0")), ptyName);
    EXPECT_EQ(ttyDriverName(ptyName), QString());
    EXPECT_EQ(ttyDeviceName(devicePath("ttyS1")), QString());

    const QFileInfo uartDriver(QStringLiteral("/sys/class/tty/ttyS0/device/driver"));
    if (!QFile::exists(QStringLiteral("/dev/ttyS0")) || !uartDriver.isSymLink())
        GTEST_SKIP() << "this machine has no ttyS0 with a driver in /sys";
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ttyS0"), devicePath("ttyUSB0")));
    EXPECT_EQ(ttyDeviceName(devicePath("ttyUSB0")), QStringLiteral("ttyS0"));
    EXPECT_EQ(ttyDriverName(QStringLiteral("ttyS0")),
              QFileInfo(uartDriver.symLinkTarget()).fileName());
    EXPECT_FALSE(ttyDriverName(QStringLiteral("ttyS0")).isEmpty());
}

TEST_F(PortScanTest, PortOfTheOpenChannelIsListedAndKeepsWorking) {
    PseudoTerminal device;
    offer(device, "ttyUSB0");
    ASSERT_TRUE(serialOpen(9));
    EXPECT_EQ(numbers(probePorts()), (std::vector<int>{9}));
    ASSERT_TRUE(serialLink.isOpen);
    serialWrite("?", 1);
    EXPECT_EQ(device.receive(1), QByteArray("?"));
    device.send("1\r");
    ASSERT_TRUE(serialWaitForData());
    char line[64];
    EXPECT_EQ(serialReadLine(line, 63), 1);
    EXPECT_STREQ(line, "1");
}

TEST_F(PortScanTest, ScanAppendsOneEntryPerPortWithItsPath) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    PortListRecorder list;
    scanPorts(list);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12"}));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].detail, devicePath("ttyS0").toStdString());
    EXPECT_EQ(list.entries[1].detail, devicePath("ttyUSB3").toStdString());
    EXPECT_TRUE(list.enabled);
    // The scan itself never removes entries; emptying the list is its caller's.
    scanPorts(list);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12", "COM1", "COM12"}));
}

TEST_F(PortScanTest, DropDownRebuildsTheList) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    PortListRecorder list;
    list.entries = {{"COM3", "gone"}, {"COM7", "gone"}};
    list.editText = "COM3";
    list.enabled = true;
    for (int dropDown = 1; dropDown <= 2; ++dropDown) {
        SCOPED_TRACE(dropDown);
        onPortListDropDown(list);
        EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12"}));
        EXPECT_EQ(list.editText, text(TXT_SELECT_PORT));
        EXPECT_TRUE(list.enabled);
    }
}

TEST_F(PortScanTest, NoPortsLeaveTheListEmptyAndItsEnabledStateAlone) {
    for (const bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore ? "rescan of an enabled list" : "first scan");
        PortListRecorder list;
        list.enabled = enabledBefore;
        list.entries = {{"COM9", ""}};
        onPortListDropDown(list);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.editText, text(TXT_SELECT_PORT));
        EXPECT_EQ(list.enabled, enabledBefore);
    }
}
