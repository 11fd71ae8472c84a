#include "serial/PortScan.h"
#include "serial/SerialLink.h"
#include "support/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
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

TEST_F(PortScanTest, PortOfTheOpenChannelIsListedAndKeepsWorking) {
    PseudoTerminal device;
    offer(device, "ttyUSB0");
    ASSERT_TRUE(serialOpen(serialLink, 9));
    EXPECT_EQ(numbers(probePorts()), (std::vector<int>{9}));
    ASSERT_TRUE(serialLink.isOpen);
    serialWrite(serialLink, "?", 1);
    EXPECT_EQ(device.receive(1), QByteArray("?"));
    device.send("1\r");
    ASSERT_TRUE(serialWaitForData(serialLink));
    char line[64];
    EXPECT_EQ(serialReadLine(serialLink, line, 63), 1);
    EXPECT_STREQ(line, "1");
}
