#include "serial/SerialLink.h"
#include "support/PseudoTerminal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// This program's name as the system keeps it.
QString ownProgramName() {
    QFile comm(QStringLiteral("/proc/self/comm"));
    EXPECT_TRUE(comm.open(QIODevice::ReadOnly));
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// One device offered under several names in a directory of the test's own.
class DeviceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(deviceDir.isValid());
        qputenv("NOLVANE_DEVICE_DIR", QFile::encodeName(deviceDir.path()));
        ASSERT_TRUE(device.isValid());
        ASSERT_TRUE(device.linkAs(deviceDir.filePath(QStringLiteral("ttyUSB0"))));
        ASSERT_TRUE(device.linkAs(deviceDir.filePath(QStringLiteral("by-id-adapter"))));
    }
    void TearDown() override { qunsetenv("NOLVANE_DEVICE_DIR"); }

    QTemporaryDir deviceDir;
    PseudoTerminal device;
};

} // namespace

// The device itself is locked, not its name: whichever name holds it, an open
// by any other name (its real path, another link, its COM number) finds it
// busy and learns who holds it; once released, it opens again.
TEST_F(DeviceLockTest, AHeldDeviceIsBusyUnderEveryNameWithItsHolder) {
    const QString real = device.devicePath();
    const QString link = deviceDir.filePath(QStringLiteral("ttyUSB0"));
    const QString otherLink = deviceDir.filePath(QStringLiteral("by-id-adapter"));
    const struct {
        const char* holderName;
        QString holder;
        QString second;
    } cases[] = {
        {"COM9's link, then the real path", link, real},
        {"the real path, then COM9's link", real, link},
        {"one link, then another", otherLink, link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holderName);
        SerialLink holder;
        ASSERT_TRUE(serialOpenPath(holder, c.holder))
            << holder.lastOpenFailure().error.toStdString();
        SerialLink second;
        EXPECT_FALSE(serialOpenPath(second, c.second));
        EXPECT_FALSE(second.isOpen());
        EXPECT_TRUE(second.lastOpenFailure().busy);
        EXPECT_FALSE(second.lastOpenFailure().permissionDenied);
        EXPECT_EQ(second.lastOpenFailure().holderPid, ::getpid());
        EXPECT_EQ(second.lastOpenFailure().holderProgram, ownProgramName());
        EXPECT_TRUE(
            second.lastOpenFailure().error.contains(QStringLiteral("PID %1").arg(::getpid())))
            << second.lastOpenFailure().error.toStdString();
        EXPECT_TRUE(serialOpenWorthRetrying(second));

        SerialLink byNumber;
        EXPECT_FALSE(serialOpen(byNumber, 9));
        EXPECT_TRUE(byNumber.lastOpenFailure().busy);

        serialClose(holder);
        EXPECT_TRUE(serialOpenPath(second, c.second))
            << second.lastOpenFailure().error.toStdString();
        EXPECT_FALSE(second.lastOpenFailure().busy);
        EXPECT_EQ(second.lastOpenFailure().holderPid, 0);
    }
}

// A channel that loses its device or is destroyed lets go of the lock.
TEST_F(DeviceLockTest, TheLockEndsWithTheChannel) {
    {
        SerialLink holder;
        ASSERT_TRUE(serialOpen(holder, 9));
    }
    SerialLink next;
    ASSERT_TRUE(serialOpenPath(next, device.devicePath()))
        << next.lastOpenFailure().error.toStdString();
    device.hangUp();
    EXPECT_FALSE(serialWaitForData(next));
    ASSERT_TRUE(serialTakePortLost(next));
    EXPECT_FALSE(next.holdsDeviceLock());
}

// A COM number that an unusable line of the ports file names is refused with
// that line, once, even though the table's device for it is present.
TEST_F(DeviceLockTest, ANumberThatABadLineClaimsIsNotOpened) {
    QFile ports(deviceDir.filePath(QStringLiteral("ports.conf")));
    ASSERT_TRUE(ports.open(QIODevice::WriteOnly));
    ports.write("COM9 = tcp://127.0.0.1:40O1\n");
    ports.close();
    qputenv("NOLVANE_PORTS", QFile::encodeName(ports.fileName()));
    SerialLink link;
    const bool opened = serialOpen(link, 9);
    qputenv("NOLVANE_PORTS", "/nonexistent");
    EXPECT_FALSE(opened);
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(link.lastOpenFailure().refusedByPortsFile);
    EXPECT_FALSE(serialOpenWorthRetrying(link));
    EXPECT_EQ(link.lastOpenFailure().target, ports.fileName());
    EXPECT_EQ(link.lastOpenFailure().error.toStdString(),
              "ports file " + ports.fileName().toStdString() +
                  ", line 1: the port is not a number from 1 to 65535");
    // The device behind the table's name was left alone.
    SerialLink other;
    EXPECT_TRUE(serialOpen(other, 9)) << other.lastOpenFailure().error.toStdString();
}
