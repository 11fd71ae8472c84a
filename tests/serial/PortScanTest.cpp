#include "serial/PortScan.h"
#include "serial/ComPorts.h"
#include "serial/EmptyUartSlot.h"
#include "serial/SerialLink.h"
#include "serial/TtyDriver.h"
#include "support/PseudoTerminal.h"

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

class PortScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(deviceDir.isValid());
        qputenv("NOLVANE_DEVICE_DIR", QFile::encodeName(deviceDir.path()));
    }
    void TearDown() override {
        serialClose(serialLink);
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
    SerialLink serialLink;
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
    ASSERT_TRUE(serialOpen(serialLink, 9));
    EXPECT_EQ(numbers(probePorts()), (std::vector<int>{9}));
    ASSERT_TRUE(serialLink.isOpen());
    serialWrite(serialLink, "?", 1);
    EXPECT_EQ(device.receive(1), QByteArray("?"));
    device.send("1\r");
    ASSERT_TRUE(serialWaitForData(serialLink));
    char line[64];
    EXPECT_EQ(serialReadLine(serialLink, line, 63), 1);
    EXPECT_STREQ(line, "1");
}
