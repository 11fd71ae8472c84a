#include "serial/SerialLink.h"
#include "serial/ComPorts.h"
#include "serial/SerialTrace.h"
#include "support/PseudoTerminal.h"
#include "support/Ser2Net.h"
#include "support/SimulatedDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Every test offers its devices in a directory of its own, so that tests
// running in parallel never share a device path (the serial port's lock file
// is named after the path).
class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(deviceDir.isValid());
        qputenv("NOLVANE_DEVICE_DIR", QFile::encodeName(deviceDir.path()));
    }
    void TearDown() override {
        serialClose(serialLink);
        serialTakePortLost(serialLink);
        qunsetenv("NOLVANE_DEVICE_DIR");
    }
    void offer(const PseudoTerminal& device, const char* name) {
        ASSERT_TRUE(device.isValid());
        ASSERT_TRUE(device.linkAs(deviceDir.filePath(QLatin1String(name))));
    }

    QTemporaryDir deviceDir;
    SerialLink serialLink;
};

// A device at COM9 with the channel open on it.
class OpenChannelTest : public SerialLinkTest {
protected:
    void SetUp() override {
        SerialLinkTest::SetUp();
        offer(device, "ttyUSB0");
        ASSERT_TRUE(serialOpen(serialLink, 9));
    }

    PseudoTerminal device;
};

// Reads one line and checks that the count matches the terminated text.
std::string readLine(SerialLink& serialLink, int32_t maxCount) {
    std::vector<char> buffer(static_cast<size_t>(maxCount) + 1, 'x');
    const int32_t count = serialReadLine(serialLink, buffer.data(), maxCount);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, maxCount);
    EXPECT_EQ(buffer[static_cast<size_t>(count)], '\0');
    return std::string(buffer.data(), static_cast<size_t>(count));
}

} // namespace

TEST_F(SerialLinkTest, ClosedChannelDoesNothing) {
    PseudoTerminal device;
    offer(device, "ttyUSB0");
    for (const bool openedBefore : {false, true}) {
        SCOPED_TRACE(openedBefore ? "after a close" : "never opened");
        if (openedBefore) {
            ASSERT_TRUE(serialOpen(serialLink, 9));
            serialClose(serialLink);
        }
        EXPECT_FALSE(serialLink.isOpen());
        EXPECT_EQ(serialLink.port(), nullptr);
        EXPECT_EQ(serialWrite(serialLink, "?version\r", 9), 0);
        EXPECT_FALSE(serialWaitForData(serialLink));
        char buffer[8] = "xxxxxxx";
        EXPECT_EQ(serialReadLine(serialLink, buffer, 7), 0);
        EXPECT_STREQ(buffer, "xxxxxxx");
        serialClose(serialLink);
        EXPECT_FALSE(serialLink.isOpen());
        EXPECT_FALSE(serialTakePortLost(serialLink));
    }
    // Nothing reached the device while the channel was closed.
    ASSERT_TRUE(serialOpen(serialLink, 9));
    serialWrite(serialLink, "Z", 1);
    EXPECT_EQ(device.receive(1), QByteArray("Z"));
}

TEST_F(SerialLinkTest, Com9AndCom10OpenTheirOwnDevices) {
    PseudoTerminal com9;
    PseudoTerminal com10;
    offer(com9, "ttyUSB0");
    offer(com10, "ttyUSB1");
    ASSERT_TRUE(serialOpen(serialLink, 9));
    serialWrite(serialLink, "9", 1);
    serialClose(serialLink);
    ASSERT_TRUE(serialOpen(serialLink, 10));
    serialWrite(serialLink, "10", 2);
    EXPECT_EQ(com9.receive(1), QByteArray("9"));
    EXPECT_EQ(com10.receive(2), QByteArray("10"));
}

// A device named by its path opens without the COM table, whatever its name.
TEST_F(SerialLinkTest, OpensADeviceByItsPath) {
    PseudoTerminal device;
    offer(device, "adapter-in-the-lab");
    ASSERT_TRUE(
        serialOpenPath(serialLink, deviceDir.filePath(QStringLiteral("adapter-in-the-lab"))));
    serialWrite(serialLink, "P", 1);
    EXPECT_EQ(device.receive(1), QByteArray("P"));
    serialClose(serialLink);
    EXPECT_FALSE(serialOpenPath(serialLink, QString()));
    EXPECT_FALSE(serialLink.lastOpenFailure().error.isEmpty());
    EXPECT_FALSE(serialOpenPath(serialLink, deviceDir.filePath(QStringLiteral("ttyUSB7"))));
    EXPECT_FALSE(serialLink.isOpen());
}

TEST_F(SerialLinkTest, OpenOnAnOpenChannelKeepsItsPort) {
    PseudoTerminal com9;
    PseudoTerminal com10;
    offer(com9, "ttyUSB0");
    offer(com10, "ttyUSB1");
    ASSERT_TRUE(serialOpen(serialLink, 9));
    const QIODevice* const handle = serialLink.port();
    EXPECT_TRUE(serialOpen(serialLink, 10));
    EXPECT_EQ(serialLink.port(), handle);
    serialWrite(serialLink, "A", 1);
    EXPECT_EQ(com9.receive(1), QByteArray("A"));
    // COM10 was not opened: another program can still take it.
    QSerialPort other(serialDevicePath(10));
    EXPECT_TRUE(other.open(QIODevice::ReadWrite)) << qPrintable(other.errorString());
}

TEST_F(SerialLinkTest, FailedOpenLeavesTheChannelClosedWithAReason) {
    PseudoTerminal busyDevice;
    QSerialPort otherProgram;
    const struct {
        const char* name;
        int32_t port;
        std::function<void()> prepare;
    } cases[] = {
        {"no such device", 9, [] {}},
        {"port number outside the table", 41, [] {}},
        {"port number 0", 0, [] {}},
        {"regular file", 9,
         [&] {
             QFile file(deviceDir.filePath(QStringLiteral("ttyUSB0")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"directory", 9,
         [&] { ASSERT_TRUE(QDir(deviceDir.path()).mkdir(QStringLiteral("ttyUSB0"))); }},
        {"held by another program", 9,
         [&] {
             offer(busyDevice, "ttyUSB0");
             otherProgram.setPortName(serialDevicePath(9));
             ASSERT_TRUE(otherProgram.open(QIODevice::ReadWrite));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(deviceDir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(deviceDir.path()));
        c.prepare();
        EXPECT_FALSE(serialOpen(serialLink, c.port));
        EXPECT_FALSE(serialLink.isOpen());
        EXPECT_EQ(serialLink.port(), nullptr);
        EXPECT_FALSE(serialLink.lastOpenFailure().error.isEmpty());
        EXPECT_FALSE(serialLink.lastOpenFailure().permissionDenied);
    }
    // A successful open clears the reason.
    otherProgram.close();
    ASSERT_TRUE(serialOpen(serialLink, 9));
    EXPECT_TRUE(serialLink.lastOpenFailure().error.isEmpty());
}

TEST_F(SerialLinkTest, ForbiddenDeviceIsReportedAsPermissionDenied) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    PseudoTerminal device;
    offer(device, "ttyUSB0");
    ASSERT_TRUE(QFile::setPermissions(device.devicePath(), QFileDevice::Permissions()));
    EXPECT_FALSE(serialOpen(serialLink, 9));
    EXPECT_TRUE(serialLink.lastOpenFailure().permissionDenied);
    EXPECT_FALSE(serialLink.lastOpenFailure().error.isEmpty());
}

TEST_F(SerialLinkTest, OpenSetsTheLineAndCloseRestoresIt) {
    PseudoTerminal device;
    offer(device, "ttyUSB0");
    termios before{};
    ASSERT_EQ(::tcgetattr(device.deviceDescriptor(), &before), 0);
    ASSERT_EQ(::cfgetospeed(&before), speed_t(B9600));

    ASSERT_TRUE(serialOpen(serialLink, 9));
    termios line{};
    ASSERT_EQ(::tcgetattr(device.deviceDescriptor(), &line), 0);
    EXPECT_EQ(::cfgetispeed(&line), speed_t(B115200));
    EXPECT_EQ(::cfgetospeed(&line), speed_t(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
    // Raw bytes: no carriage-return translation, echo or line editing.
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | IXON), 0u);
    EXPECT_EQ(line.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);

    serialClose(serialLink);
    termios after{};
    ASSERT_EQ(::tcgetattr(device.deviceDescriptor(), &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), speed_t(B9600));
}

TEST_F(SerialLinkTest, BytesThatArrivedBeforeTheOpenAreDiscarded) {
    PseudoTerminal device;
    offer(device, "ttyUSB0");
    device.send("late reply\r");
    ASSERT_TRUE(serialOpen(serialLink, 9));
    char buffer[64];
    EXPECT_EQ(serialReadLine(serialLink, buffer, 63), 0);
    device.send("12\r");
    ASSERT_TRUE(serialWaitForData(serialLink));
    EXPECT_EQ(readLine(serialLink, 63), "12");
}

TEST_F(OpenChannelTest, ReadsOneLineUpToTheLimit) {
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string forty = twenty + "abcdefghijklmnopqrst";
    const std::string seventy = forty + "0123456789abcdefghijklmnopqrst";
    const struct {
        const char* name;
        std::string sent;
        int32_t maxCount;
        std::vector<std::string> lines;
    } cases[] = {
        {"carriage return ends the line", "12\r", 63, {"12"}},
        {"line feed is text", "12\n\r", 63, {"12\n"}},
        {"lone carriage return", "\r", 63, {""}},
        {"two lines", "ab\rcd\r", 63, {"ab", "cd"}},
        {"any byte but CR is text",
         std::string("a\0\xff\x80\r", 5),
         63,
         {std::string("a\0\xff\x80", 4)}},
        {"15 leaves the rest queued", twenty + "\r", 15, {twenty.substr(0, 15), twenty.substr(15)}},
        {"31 leaves the rest queued", forty + "\r", 31, {forty.substr(0, 31), forty.substr(31)}},
        {"63 leaves the rest queued",
         seventy + "\r",
         63,
         {seventy.substr(0, 63), seventy.substr(63)}},
        {"full line leaves its CR queued",
         twenty.substr(0, 15) + "\r",
         15,
         {twenty.substr(0, 15), ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.send(QByteArray::fromStdString(c.sent));
        for (const std::string& line : c.lines) {
            ASSERT_TRUE(serialWaitForData(serialLink));
            EXPECT_EQ(readLine(serialLink, c.maxCount), line);
        }
        // Whatever the case left queued would show up before this marker.
        device.send("END\r");
        ASSERT_TRUE(serialWaitForData(serialLink));
        EXPECT_EQ(readLine(serialLink, c.maxCount), "END");
    }
}

TEST_F(OpenChannelTest, EmptyQueueReadsNothing) {
    char buffer[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(serialReadLine(serialLink, buffer, 15), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_TRUE(serialLink.isOpen());
}

TEST_F(OpenChannelTest, ReadFindsBytesQueuedBySystemWithoutAWaitFirst) {
    device.send("12\r");
    // The reply sits in the terminal's input queue, not yet in the port's
    // buffer: no event loop runs that could take it in.
    int queued = 0;
    for (int tries = 0; tries < 5000 && queued < 3; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::ioctl(device.deviceDescriptor(), FIONREAD, &queued), 0);
    }
    ASSERT_EQ(queued, 3);
    ASSERT_EQ(serialLink.port()->bytesAvailable(), 0);
    EXPECT_EQ(readLine(serialLink, 63), "12");
}

TEST_F(OpenChannelTest, WaitForDataSeesQueuedAndArrivingBytes) {
    EXPECT_FALSE(serialWaitForData(serialLink));

    device.send("1\r");
    EXPECT_TRUE(serialWaitForData(serialLink));
    EXPECT_EQ(readLine(serialLink, 63), "1");

    std::thread lateDevice([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        device.send("2\r");
    });
    EXPECT_TRUE(serialWaitForData(serialLink));
    lateDevice.join();
    EXPECT_EQ(readLine(serialLink, 63), "2");
}

TEST_F(OpenChannelTest, BytesTakenInByTheEventLoopStayQueued) {
    // Between exchanges the window's event loop runs, and the port reads what
    // arrives into its own buffer.
    device.send("12\r");
    ASSERT_TRUE(QTest::qWaitFor([this] { return serialLink.port()->bytesAvailable() == 3; }));
    EXPECT_TRUE(serialWaitForData(serialLink));
    EXPECT_EQ(readLine(serialLink, 63), "12");
}

// A line is a reply only when its carriage return comes: a device that stops
// or pauses mid-line gives no line, never the part that came, and whatever of
// the line arrives within its bound is taken with it, so that the next read
// does not find it.
TEST_F(OpenChannelTest, LinePausedOrStoppedMidLineIsNoLine) {
    const int pauseMs = kLineByteGapMs * 3 / 2;
    const struct {
        const char* name;
        std::vector<std::pair<int, const char*>> parts; // milliseconds before each part
        int32_t count;
        std::string line;
    } cases[] = {
        {"stops mid-line", {{0, "ab"}}, kLineNotEnded, ""},
        {"pauses mid-line", {{0, "4"}, {pauseMs, "4\r"}}, kLineNotEnded, ""},
        {"pauses before its carriage return", {{0, "12"}, {pauseMs, "\r"}}, kLineNotEnded, ""},
        // Slower than the wire but within the gap bound: one line.
        {"slow within the gap",
         {{0, "e"},
          {kLineByteGapMs / 20, "f"},
          {kLineByteGapMs / 20, "g"},
          {kLineByteGapMs / 20, "\r"}},
         3,
         "efg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread slowDevice([&] {
            for (const auto& [delayMs, part] : c.parts) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                device.send(part);
            }
        });
        ASSERT_TRUE(serialWaitForData(serialLink));
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(serialReadLine(serialLink, buffer, 63), c.count);
        EXPECT_EQ(std::string(buffer), c.line);
        slowDevice.join();
        EXPECT_TRUE(serialLink.isOpen());
        // The next read finds the next line, not the rest of this one.
        device.send("END\r");
        ASSERT_TRUE(serialWaitForData(serialLink));
        EXPECT_EQ(readLine(serialLink, 63), "END");
    }
}

// A device that sends a byte now and then, each within the gap bound, holds a
// line open for as long as it keeps going; the line as a whole has its own
// bound, past which it is no line at all, while a line that ends or fills the
// buffer within that bound is read as usual.
TEST_F(OpenChannelTest, LineNotEndedWithinItsBoundIsNoLine) {
    const int spacingMs = kLineByteGapMs * 3 / 5;
    // Far longer than the line bound, had the reader waited for all of it.
    const std::string endless(static_cast<size_t>(20 * kLineLimitMs / spacingMs), '7');
    const struct {
        const char* name;
        std::string sent;
        int32_t maxCount;
        int32_t count;
        std::string line;
    } cases[] = {
        {"trickle without end", endless, 63, kLineNotEnded, ""},
        {"trickle that starts like a reply", "Nolvane " + endless, 63, kLineNotEnded, ""},
        {"short line at the same pace", "12\r", 63, 2, "12"},
        {"buffer full at the same pace", endless, 3, 3, "777"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        std::thread trickle([&] {
            for (const char byte : c.sent) {
                if (stop) {
                    break;
                }
                device.send(QByteArray(1, byte));
                std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
            }
            finished = true;
        });
        ASSERT_TRUE(serialWaitForData(serialLink));
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const int32_t count = serialReadLine(serialLink, buffer, c.maxCount);
        const bool trickleStillGoing = !finished;
        stop = true;
        trickle.join();
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(std::string(buffer), c.line);
        if (c.count == kLineNotEnded) {
            EXPECT_TRUE(trickleStillGoing) << "the read waited for the whole trickle";
        }
        EXPECT_TRUE(serialLink.isOpen());
        // What the trickle left is gone before the next line.
        serialDrainUntilQuiet(serialLink);
        device.send("END\r");
        ASSERT_TRUE(serialWaitForData(serialLink));
        EXPECT_EQ(readLine(serialLink, 63), "END");
    }
}

TEST_F(OpenChannelTest, WritesExactlyTheGivenBytes) {
    EXPECT_EQ(serialWrite(serialLink, "X", 0), 0);
    EXPECT_EQ(serialWrite(serialLink, "X", -1), 0);
    const QByteArray command("\r!dropmode 1\r\n\0\xff", 16);
    EXPECT_EQ(serialWrite(serialLink, command.constData(), int32_t(command.size())),
              command.size());
    EXPECT_EQ(device.receive(int(command.size())), command);
}

TEST_F(OpenChannelTest, WriteThatTheDeviceDoesNotTakeIsGivenUp) {
    // Far more than a terminal buffers while nobody reads the other end.
    const QByteArray flood(256 * 1024, 'f');
    EXPECT_EQ(serialWrite(serialLink, flood.constData(), int32_t(flood.size())), flood.size());
    EXPECT_TRUE(serialLink.isOpen());
    // The rest was dropped, not kept to be sent before the next command.
    serialWrite(serialLink, "Z", 1);
    QByteArray received;
    while (!received.endsWith('Z')) {
        const QByteArray more = device.receive(1);
        ASSERT_FALSE(more.isEmpty());
        received += more;
    }
    EXPECT_LT(received.size(), flood.size());
}

TEST_F(OpenChannelTest, PortLostDuringAnExchangeClosesTheChannel) {
    const struct {
        const char* name;
        std::function<void()> exchange;
    } cases[] = {
        {"wait", [this] { EXPECT_FALSE(serialWaitForData(serialLink)); }},
        {"read",
         [this] {
             char buffer[64];
             EXPECT_EQ(serialReadLine(serialLink, buffer, 63), 0);
         }},
        {"write then wait",
         [this] {
             serialWrite(serialLink, "?status\r", 8);
             EXPECT_FALSE(serialWaitForData(serialLink));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal lostDevice;
        QFile::remove(deviceDir.filePath(QStringLiteral("ttyUSB1")));
        offer(lostDevice, "ttyUSB1");
        serialClose(serialLink);
        ASSERT_TRUE(serialOpen(serialLink, 10));
        lostDevice.hangUp();
        c.exchange();
        EXPECT_FALSE(serialLink.isOpen());
        EXPECT_EQ(serialLink.port(), nullptr);
        EXPECT_TRUE(serialTakePortLost(serialLink));
        EXPECT_FALSE(serialTakePortLost(serialLink));
        EXPECT_EQ(serialWrite(serialLink, "x", 1), 0);
    }
}

TEST_F(OpenChannelTest, PortLostWhileIdleClosesTheChannelWithoutFlood) {
    QObject context;
    int reports = 0;
    QObject::connect(qobject_cast<const QSerialPort*>(serialLink.port()),
                     &QSerialPort::errorOccurred, &context,
                     [&reports](QSerialPort::SerialPortError error) {
                         if (error != QSerialPort::NoError)
                             ++reports;
                     });
    device.hangUp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !serialLink.isOpen(); }));
    EXPECT_TRUE(serialLink.portLost());
    EXPECT_EQ(serialLink.port(), nullptr);
    // A port left open after a hang-up reports it again on every pass of the
    // event loop; a closed one stays quiet.
    QTest::qWait(100);
    EXPECT_LE(reports, 3);

    // The next connection starts afresh.
    PseudoTerminal replacement;
    QFile::remove(deviceDir.filePath(QStringLiteral("ttyUSB0")));
    offer(replacement, "ttyUSB0");
    ASSERT_TRUE(serialOpen(serialLink, 9));
    EXPECT_FALSE(serialLink.portLost());
    replacement.send("ok\r");
    ASSERT_TRUE(serialWaitForData(serialLink));
    EXPECT_EQ(readLine(serialLink, 63), "ok");
}

// Run only as the child process of OwnerEndClosesTheChannel: leaves the
// channel open when its owner, and then the program, ends.
TEST(SerialLinkExitChild, DISABLED_EndsWithTheChannelOpen) {
    SerialLink serialLink;
    ASSERT_TRUE(serialOpen(serialLink, 9));
}

TEST_F(SerialLinkTest, OwnerEndClosesTheChannel) {
    PseudoTerminal device;
    offer(device, "ttyUSB0");
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=SerialLinkExitChild.*")});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);
    // Only a close puts back the line settings found at open; the end of the
    // process alone would leave 115200 baud behind.
    termios after{};
    ASSERT_EQ(::tcgetattr(device.deviceDescriptor(), &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), speed_t(B9600));
}

// The trace holds every byte in both directions, in order, with the reply's
// carriage return and the bytes that a discard drops.
TEST_F(OpenChannelTest, TraceRecordsEveryByteSentAndReceived) {
    QTemporaryDir traceDir;
    const QString tracePath = traceDir.filePath(QStringLiteral("trace.txt"));
    SerialTrace trace;
    ASSERT_TRUE(trace.open(tracePath));
    serialLink.setTrace(&trace);
    serialWrite(serialLink, "\r?dropnr\r", 9);
    ASSERT_EQ(device.receive(9), QByteArray("\r?dropnr\r"));
    device.send("44\r");
    ASSERT_TRUE(serialWaitForData(serialLink));
    EXPECT_EQ(readLine(serialLink, 63), "44");
    device.send(QByteArray("late\x01", 5));
    ASSERT_TRUE(serialWaitForData(serialLink));
    EXPECT_EQ(serialDiscardInput(serialLink), 5);
    serialLink.setTrace(nullptr);

    QFile file(tracePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4) << text.constData();
    const char* const expected[] = {"ttyUSB0 TX \"\\r?dropnr\\r\"", "ttyUSB0 RX \"44\\r\"",
                                    "ttyUSB0 RX \"late\\x01\""};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].endsWith(expected[i])) << lines[i].constData();
        // Date and time in UTC with microseconds: 2026-12-15T08:37:12.123456Z.
        EXPECT_EQ(lines[i].indexOf('Z'), 26) << lines[i].constData();
    }
    EXPECT_TRUE(lines[3].isEmpty());
}

namespace {

// The ports file, named by NOLVANE_PORTS, mapping COM5 to a target.
class PortsFileMapping {
public:
    explicit PortsFileMapping(const QString& target) {
        QFile file(directory_.filePath(QStringLiteral("ports.conf")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QStringLiteral("COM5 = %1\n").arg(target).toUtf8()) < 0) {
            ADD_FAILURE() << "no ports file";
        }
        qputenv("NOLVANE_PORTS", QFile::encodeName(file.fileName()));
    }
    ~PortsFileMapping() { qunsetenv("NOLVANE_PORTS"); }
    PortsFileMapping(const PortsFileMapping&) = delete;
    PortsFileMapping& operator=(const PortsFileMapping&) = delete;

private:
    QTemporaryDir directory_;
};

constexpr Ser2Net::Mode kNetworkModes[] = {Ser2Net::Mode::RawTcp, Ser2Net::Mode::Rfc2217};

const char* networkModeName(Ser2Net::Mode mode) {
    return mode == Ser2Net::Mode::Rfc2217 ? "rfc2217" : "tcp";
}

} // namespace

// A COM number that the ports file maps to a network port is opened through
// it and exchanges as a local port does; the server ending the connection is
// a lost port with its reason, taken once.
TEST(NetworkChannelTest, MappedNetworkPortExchangesAndIsLostWithItsReason) {
    for (const Ser2Net::Mode mode : kNetworkModes) {
        SCOPED_TRACE(networkModeName(mode));
        SimulatedDevice device;
        ASSERT_TRUE(device.isReady());
        Ser2Net server;
        ASSERT_TRUE(server.start(QString::fromStdString(device.sim().slavePath()), mode));
        const PortsFileMapping mapping(server.target().text());
        SerialLink link;
        ASSERT_TRUE(serialOpen(link, 5)) << link.lastOpenFailure().error.toStdString();
        EXPECT_EQ(link.portName(), server.target().text());

        const char query[] = "?version\r";
        EXPECT_EQ(serialWrite(link, query, 9), 9);
        ASSERT_TRUE(serialWaitForData(link));
        char line[64];
        EXPECT_EQ(std::string(line, static_cast<size_t>(serialReadLine(link, line, 63))),
                  "Nolvane Dispenser Firmware 1.07,HW2");
        EXPECT_FALSE(serialTakePortLost(link));

        server.stop();
        EXPECT_FALSE(serialWaitForData(link));
        EXPECT_FALSE(link.isOpen());
        EXPECT_TRUE(serialTakePortLost(link));
        EXPECT_FALSE(serialTakePortLost(link));
        EXPECT_EQ(link.lossReason(), NetworkPort::Failure::ClosedByServer);
        EXPECT_EQ(serialWrite(link, query, 9), 0);
    }
}

// A network port that cannot be opened leaves the channel closed with the
// reason, and is not worth an immediate second attempt. A server that takes
// the connection but never answers is given up within the bound (printed).
TEST(NetworkChannelTest, FailedNetworkOpenNamesTheReasonWithinTheBound) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const uint16_t closedPort = closed.serverPort();
    closed.close();
    // Listens but is never asked to accept: the kernel completes the
    // handshake, and nothing ever answers the line settings.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const struct {
        const char* what;
        QString target;
        NetworkPort::Failure failure;
    } cases[] = {
        {"nothing listens", QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort),
         NetworkPort::Failure::Refused},
        {"no answer to the line settings",
         QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort()),
         NetworkPort::Failure::Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PortsFileMapping mapping(c.target);
        SerialLink link;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(serialOpen(link, 5));
        std::printf("[ figures  ] %s: open failed after %lld ms (bound %d ms)\n", c.what,
                    static_cast<long long>(clock.elapsed()), kNetworkConnectMs);
        EXPECT_FALSE(link.isOpen());
        EXPECT_EQ(link.lastOpenFailure().networkFailure, c.failure);
        EXPECT_EQ(link.lastOpenFailure().target, c.target);
        EXPECT_FALSE(link.lastOpenFailure().error.isEmpty());
        EXPECT_FALSE(serialOpenWorthRetrying(link));
        EXPECT_FALSE(serialWaitForData(link));
    }
}
