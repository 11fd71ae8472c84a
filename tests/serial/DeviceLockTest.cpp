#include "serial/OpenWithRetries.h"
#include "serial/SerialLink.h"
#include "support/DescriptorShortage.h"
#include "support/LoopbackListener.h"
#include "support/PlantedLockFile.h"
#include "support/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// This program's name as the system keeps it.
QString ownProgramName() {
    QFile comm(QStringLiteral("/proc/self/comm"));
    EXPECT_TRUE(comm.open(QIODevice::ReadOnly));
    return QString::fromUtf8(comm.readAll()).trimmed();
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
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

// The lock files of the fixture's device in the system's lock directory,
// under the names other programs give it. Other programs write them there, so
// the tests do too: a directory of the tests' own would not show what
// QSerialPort does with them.
class ForeignLockTest : public DeviceLockTest {
protected:
    void SetUp() override {
        DeviceLockTest::SetUp();
        if (!QFileInfo(QStringLiteral("/run/lock")).isWritable()) {
            GTEST_SKIP() << "/run/lock is not writable for this user, so no lock file of "
                            "another program can be put there";
        }
        link = deviceDir.filePath(QStringLiteral("ttyUSB0"));
        const QString number = QFileInfo(device.devicePath()).fileName();
        // What this tool's open writes, for the device's real path /dev/pts/N.
        ownName = QStringLiteral("/run/lock/LCK..pts_") + number;
        // minicom, lockdev and ser2net on /dev/pts/N.
        deviceName = QStringLiteral("/run/lock/LCK..") + number;
        // Another Qt program that opened the link (and this tool, once).
        linkName = QStringLiteral("/run/lock/LCK..") + QString(link).replace(u'/', u'_');
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(holder.waitForStarted());
    }
    void TearDown() override {
        holder.kill();
        holder.waitForFinished();
        DeviceLockTest::TearDown();
    }

    QString link;
    QString ownName;
    QString deviceName;
    QString linkName;
    // A running process of another program, which the lock files name.
    QProcess holder;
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

// A lock file of a running process, in the forms other programs write, is
// honoured under each name they give the device: the open is refused as busy,
// names the holder (the program as the lock or else the system says it), and
// leaves the file as it was.
TEST_F(ForeignLockTest, ALiveProcesssLockIsHonouredAndKept) {
    const qint64 pid = holder.processId();
    const QByteArray padded = QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    const QByteArray text = QByteArray::number(pid) + "\nminicom\n";
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QString program;
    } cases[] = {
        {"%10d under the device's own name", ownName, padded, QStringLiteral("sleep")},
        {"PID and program under the device's own name", ownName, text, QStringLiteral("minicom")},
        {"PID and program under its name in /dev", deviceName, text, QStringLiteral("minicom")},
        {"%10d under the link's name", linkName, padded, QStringLiteral("sleep")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlantedLockFile lock(c.file, c.bytes);
        ASSERT_TRUE(lock.written()) << c.file.toStdString();
        SerialLink link;
        EXPECT_FALSE(serialOpenWithRetries(
            link, PortTarget{PortTarget::Kind::LocalPath, this->link, {}, 0}));
        EXPECT_FALSE(link.isOpen());
        const OpenFailure failure = link.lastOpenFailure();
        EXPECT_TRUE(failure.busy);
        EXPECT_FALSE(failure.permissionDenied);
        EXPECT_FALSE(failure.outOfDescriptors);
        EXPECT_EQ(failure.holderPid, pid);
        EXPECT_EQ(failure.holderProgram, c.program);
        EXPECT_EQ(failure.lockFile, c.file);
        EXPECT_TRUE(failure.error.contains(QStringLiteral("PID %1").arg(pid)))
            << failure.error.toStdString();
        EXPECT_EQ(lock.contents(), c.bytes);
    }
}

// A lock that names no process cannot be told from a live one, whatever its
// age: it is honoured and kept.
TEST_F(ForeignLockTest, ALockThatNamesNoProcessIsHonouredAndKept) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool old;
    } cases[] = {
        {"no number", "minicom\n", false},
        {"no number, an hour old", "minicom\n", true},
        {"empty, an hour old", "", true},
        {"a number in binary", QByteArray("\x39\x30\x00\x00", 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlantedLockFile lock(ownName, c.bytes);
        ASSERT_TRUE(lock.written());
        if (c.old) {
            const utimbuf anHourAgo{::time(nullptr) - 3600, ::time(nullptr) - 3600};
            ASSERT_EQ(::utime(QFile::encodeName(ownName).constData(), &anHourAgo), 0);
        }
        SerialLink link;
        EXPECT_FALSE(serialOpenPath(link, this->link));
        EXPECT_TRUE(link.lastOpenFailure().busy);
        EXPECT_EQ(link.lastOpenFailure().holderPid, 0);
        EXPECT_EQ(link.lastOpenFailure().lockFile, ownName);
        EXPECT_TRUE(link.lastOpenFailure().error.contains(ownName));
        EXPECT_EQ(lock.contents(), c.bytes);
    }
}

// The lock of a process that has ended holds nothing: under the device's own
// name it is taken over (and the lock gone with this tool's close), under any
// other name it is left as it is.
TEST_F(ForeignLockTest, AnEndedProcesssLockIsTakenOverOnlyUnderTheOwnName) {
    const qint64 pid = holder.processId();
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    const QByteArray padded = QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    const QByteArray text = QByteArray::number(pid) + "\nminicom\n";
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        bool takenOver;
    } cases[] = {
        {"%10d under the device's own name", ownName, padded, true},
        {"PID and program under the device's own name", ownName, text, true},
        {"%10d under its name in /dev", deviceName, padded, false},
        {"PID and program under the link's name", linkName, text, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlantedLockFile lock(c.file, c.bytes);
        ASSERT_TRUE(lock.written());
        SerialLink link;
        ASSERT_TRUE(serialOpenPath(link, this->link)) << link.lastOpenFailure().error.toStdString();
        const QByteArray held = lock.contents();
        serialClose(link);
        if (c.takenOver) {
            EXPECT_TRUE(held.startsWith(QByteArray::number(::getpid()) + '\n')) << held.data();
            EXPECT_FALSE(QFile::exists(c.file));
        } else {
            EXPECT_EQ(held, c.bytes);
            EXPECT_EQ(lock.contents(), c.bytes);
        }
    }
}

// The device is locked under its own name, whatever link opened it, so that
// other programs find the lock; a link whose name would make too long a lock
// file name opens like any other.
TEST_F(ForeignLockTest, TheLockIsKeptUnderTheDevicesOwnNameEvenForALongLink) {
    QString deep = deviceDir.path();
    while (deep.size() < 300) {
        deep += QStringLiteral("/a-rather-long-directory-name");
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longLink = deep + QStringLiteral("/usb-Nolvane_Dispenser_if00-port0");
    ASSERT_TRUE(device.linkAs(longLink));
    for (const QString& path : {link, longLink}) {
        SCOPED_TRACE(path.toStdString());
        SerialLink link;
        ASSERT_TRUE(serialOpenPath(link, path)) << link.lastOpenFailure().error.toStdString();
        EXPECT_FALSE(link.lastOpenFailure().busy);
        EXPECT_TRUE(contentsOf(ownName).startsWith(QByteArray::number(::getpid()) + '\n'));
        serialClose(link);
        EXPECT_FALSE(QFile::exists(ownName));
    }
}

// A device whose real path would make too long a lock file name is not called
// busy: the reason says what is wrong. Only a device node made for it (which
// needs the right to make one) has such a path; a terminal cannot be opened
// through a node outside its own file system, so the node is one of the null
// device, refused before anything would be sent to it.
TEST_F(ForeignLockTest, ADeviceWithTooLongALockNameIsRefusedWithTheReason) {
    QString deep = deviceDir.path();
    while (deep.size() < 300) {
        deep += QStringLiteral("/a-rather-long-directory-name");
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString node = deep + QStringLiteral("/ttyNolvane");
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, status.st_rdev) != 0) {
        GTEST_SKIP() << "this user may not make a device node (" << std::strerror(errno) << ")";
    }
    SerialLink link;
    EXPECT_FALSE(serialOpenPath(link, node));
    const OpenFailure failure = link.lastOpenFailure();
    EXPECT_FALSE(failure.busy);
    EXPECT_FALSE(failure.permissionDenied);
    EXPECT_TRUE(failure.error.contains(QStringLiteral("more than the 255 a file name may have")))
        << failure.error.toStdString();
    EXPECT_TRUE(failure.error.contains(node)) << failure.error.toStdString();
}

// An open that finds no file descriptor left, at any of its steps (the ports
// file, the device, the lock files, QSerialPort's lock file and device, a
// network port's connection), says so, and is neither busy nor refused by
// permission, the ports file or the network.
TEST_F(DeviceLockTest, AnOpenWithoutDescriptorsSaysSo) {
    QFile ports(deviceDir.filePath(QStringLiteral("ports.conf")));
    ASSERT_TRUE(ports.open(QIODevice::WriteOnly));
    ports.write("# the lab's ports\n");
    ports.close();
    uint16_t serverPort = 0;
    const int server = listenOnLoopback(1, serverPort);
    ASSERT_GE(server, 0);
    const PortTarget network =
        *parsePortTarget(QStringLiteral("tcp://127.0.0.1:%1").arg(serverPort)).target;
    const PortTarget local{
        PortTarget::Kind::LocalPath, deviceDir.filePath(QStringLiteral("ttyUSB0")), {}, 0};
    enum class Open { ByNumber, Local, Network };
    const struct {
        const char* name;
        int spare;
        Open open;
    } cases[] = {
        {"no descriptor: the ports file", 0, Open::ByNumber},
        {"no descriptor: the device", 0, Open::Local},
        {"one: the lock files", 1, Open::Local},
        {"two: QSerialPort's device", 2, Open::Local},
        {"no descriptor: the network connection", 0, Open::Network},
    };
    qputenv("NOLVANE_PORTS", QFile::encodeName(ports.fileName()));
    // Every kind of open succeeds with descriptors to spare, before the
    // shortage and after it. The round before also lets the sanitizers meet
    // the types of an open while they still have the descriptor that their
    // own check of an object's memory needs.
    const auto opensWithDescriptorsToSpare = [&] {
        SerialLink byNumber;
        EXPECT_TRUE(serialOpen(byNumber, 9)) << byNumber.lastOpenFailure().error.toStdString();
        EXPECT_FALSE(byNumber.lastOpenFailure().outOfDescriptors);
        serialClose(byNumber);
        SerialLink connection;
        EXPECT_TRUE(serialOpenTarget(connection, network))
            << connection.lastOpenFailure().error.toStdString();
    };
    opensWithDescriptorsToSpare();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialLink channel;
        bool opened = false;
        {
            const DescriptorShortage shortage(c.spare);
            opened = c.open == Open::ByNumber
                         ? serialOpen(channel, 9)
                         : serialOpenTarget(channel, c.open == Open::Local ? local : network);
        }
        EXPECT_FALSE(opened);
        const OpenFailure failure = channel.lastOpenFailure();
        EXPECT_TRUE(failure.outOfDescriptors);
        EXPECT_FALSE(failure.busy);
        EXPECT_FALSE(failure.permissionDenied);
        EXPECT_FALSE(failure.refusedByPortsFile);
        EXPECT_EQ(failure.networkFailure, NetworkPort::Failure::None);
        EXPECT_TRUE(failure.error.contains(QStringLiteral("no file descriptor left")))
            << failure.error.toStdString();
        EXPECT_FALSE(channel.holdsDeviceLock());
    }
    opensWithDescriptorsToSpare();
    ::close(server);
    qputenv("NOLVANE_PORTS", "/nonexistent");
}
