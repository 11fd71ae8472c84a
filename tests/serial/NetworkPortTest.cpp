#include "serial/NetworkPort.h"
#include "support/PseudoTerminal.h"
#include "support/Ser2Net.h"
#include "support/SimulatedDevice.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kConnectBoundMs = 1000;

const char* modeName(Ser2Net::Mode mode) {
    return mode == Ser2Net::Mode::Rfc2217 ? "rfc2217" : "tcp";
}

constexpr Ser2Net::Mode kModes[] = {Ser2Net::Mode::RawTcp, Ser2Net::Mode::Rfc2217};

// Reads until a carriage return, as the channel does, with its waits: 300 ms
// for the first byte, 100 ms between bytes.
QByteArray readReplyLine(NetworkPort& port) {
    QByteArray line;
    int waitMs = 300;
    char byte = 0;
    while (port.bytesAvailable() > 0 || port.waitForReadyRead(waitMs)) {
        port.getChar(&byte);
        if (byte == '\r') {
            break;
        }
        line.append(byte);
        waitMs = 100;
    }
    return line;
}

// A server on 127.0.0.1 that accepts one connection, answers the client's
// first bytes with a fixed text (or says nothing when it is empty) and then
// holds the connection open without a word until the test ends: it plays
// servers that do not speak RFC 2217. It runs on a thread of its own, since the
// port's open blocks the test's thread.
class ScriptedServer {
public:
    explicit ScriptedServer(QByteArray greeting) : greeting_(std::move(greeting)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket for the scripted server";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        // Ends accept() and recv() alike.
        ::shutdown(listener_, SHUT_RDWR);
        const int connection = connection_.load();
        if (connection >= 0) {
            ::shutdown(connection, SHUT_RDWR);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    PortTarget target(PortTarget::Kind kind) const {
        PortTarget target;
        target.kind = kind;
        target.host = QStringLiteral("127.0.0.1");
        target.port = port_;
        return target;
    }

private:
    void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        connection_ = connection;
        char buffer[256];
        // Answers the client's first words, as a Telnet server answers the
        // options offered to it.
        if (!greeting_.isEmpty() && ::recv(connection, buffer, sizeof buffer, 0) > 0 &&
            ::write(connection, greeting_.constData(), static_cast<size_t>(greeting_.size())) < 0) {
            ADD_FAILURE() << "the scripted server could not send";
        }
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }

    QByteArray greeting_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> connection_{-1};
    std::thread thread_;
};

uint16_t closedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

} // namespace

// Every byte value crosses in both directions unchanged: 0xFF, Telnet's
// command byte, escaped and unescaped, a carriage return not turned into
// CR NUL. In RFC 2217 mode the server's line is set to 115200 8N1.
TEST(NetworkPortTest, CarriesEveryByteBothWaysInBothModes) {
    QByteArray everyByte;
    for (int value = 0; value < 256; ++value) {
        everyByte.append(static_cast<char>(value));
    }
    everyByte.append("\xff\xff\r\n\r");
    for (const Ser2Net::Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        PseudoTerminal device;
        ASSERT_TRUE(device.isValid());
        Ser2Net server;
        ASSERT_TRUE(server.start(device.devicePath(), mode));
        NetworkPort port;
        ASSERT_TRUE(port.connectTo(server.target(), kConnectBoundMs))
            << port.errorString().toStdString() << "\n"
            << server.output().toStdString();

        if (mode == Ser2Net::Mode::Rfc2217) {
            termios line{};
            ASSERT_EQ(::tcgetattr(device.deviceDescriptor(), &line), 0);
            EXPECT_EQ(::cfgetospeed(&line), B115200);
            EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
            EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
        }

        EXPECT_EQ(port.write(everyByte), everyByte.size());
        while (port.bytesToWrite() > 0 && port.waitForBytesWritten(1000)) {
        }
        EXPECT_EQ(device.receive(static_cast<int>(everyByte.size())), everyByte);

        device.send(everyByte);
        QByteArray received;
        while (received.size() < everyByte.size() && port.waitForReadyRead(2000)) {
            received += port.readAll();
        }
        EXPECT_EQ(received, everyByte);
    }
}

// The channel's exchange through ser2net in front of the simulated device,
// with the figures the choice of client rests on.
TEST(NetworkPortTest, ExchangesWithTheSimulatedDeviceWithinTheChannelsWaits) {
    for (const Ser2Net::Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        SimulatedDevice device;
        ASSERT_TRUE(device.isReady());
        Ser2Net server;
        ASSERT_TRUE(server.start(QString::fromStdString(device.sim().slavePath()), mode));
        NetworkPort port;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(port.connectTo(server.target(), kConnectBoundMs))
            << port.errorString().toStdString();
        const qint64 connectUs = clock.nsecsElapsed() / 1000;

        std::vector<qint64> roundTripsUs;
        for (int exchange = 0; exchange < 50; ++exchange) {
            clock.restart();
            port.write("?version\r");
            const QByteArray reply = readReplyLine(port);
            roundTripsUs.push_back(clock.nsecsElapsed() / 1000);
            ASSERT_EQ(reply, QByteArray("Nolvane Dispenser Firmware 1.07,HW2"));
        }
        std::sort(roundTripsUs.begin(), roundTripsUs.end());
        std::printf("[ figures  ] %s: connect %.2f ms, ?version round trip median %.2f ms, "
                    "max %.2f ms (50 exchanges)\n",
                    modeName(mode), connectUs / 1000.0, roundTripsUs[25] / 1000.0,
                    roundTripsUs.back() / 1000.0);
    }
}

TEST(NetworkPortTest, NamesWhyAConnectionCouldNotBeOpened) {
    // A server that refuses RFC 2217's COM port option, and one that says
    // nothing at all.
    const QByteArray refusesComPort("\xff\xfe\x2c", 3);
    ScriptedServer refusing(refusesComPort);
    ScriptedServer silent{QByteArray()};
    PortTarget closed;
    closed.kind = PortTarget::Kind::Tcp;
    closed.host = QStringLiteral("127.0.0.1");
    closed.port = closedLoopbackPort();
    PortTarget local;
    local.path = QStringLiteral("/dev/ttyS0");

    const struct {
        const char* what;
        PortTarget target;
        NetworkPort::Failure failure;
    } cases[] = {
        {"nothing listens", closed, NetworkPort::Failure::Refused},
        {"COM port option refused", refusing.target(PortTarget::Kind::Rfc2217),
         NetworkPort::Failure::NotRfc2217},
        {"no answer to the line settings", silent.target(PortTarget::Kind::Rfc2217),
         NetworkPort::Failure::Timeout},
        {"a local path", local, NetworkPort::Failure::Unreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkPort port;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(port.connectTo(c.target, kConnectBoundMs));
        std::printf("[ figures  ] %s: failed after %lld ms\n", c.what,
                    static_cast<long long>(clock.elapsed()));
        EXPECT_EQ(port.failure(), c.failure);
        EXPECT_FALSE(port.errorString().isEmpty());
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(port.waitForReadyRead(0));
    }
}

// A connection that ends while open is reported once, with its reason, both
// inside a wait and from the event loop between exchanges; the port is then
// closed and stays quiet.
TEST(NetworkPortTest, ReportsALostConnectionOnceAndCloses) {
    enum class Loss { ServerStops, DeviceHangsUp };
    const struct {
        const char* what;
        Ser2Net::Mode mode;
        Loss loss;
        bool duringWait;
    } cases[] = {
        {"tcp, server stops, in a wait", Ser2Net::Mode::RawTcp, Loss::ServerStops, true},
        {"rfc2217, server stops, between exchanges", Ser2Net::Mode::Rfc2217, Loss::ServerStops,
         false},
        {"tcp, device hangs up, in a wait", Ser2Net::Mode::RawTcp, Loss::DeviceHangsUp, true},
        {"rfc2217, device hangs up, between exchanges", Ser2Net::Mode::Rfc2217, Loss::DeviceHangsUp,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PseudoTerminal device;
        ASSERT_TRUE(device.isValid());
        Ser2Net server;
        ASSERT_TRUE(server.start(device.devicePath(), c.mode));
        NetworkPort port;
        ASSERT_TRUE(port.connectTo(server.target(), kConnectBoundMs));
        QSignalSpy lost(&port, &NetworkPort::connectionLost);
        // ser2net opens the device only after it has taken the connection;
        // a byte through shows that it has.
        port.write("?");
        port.waitForBytesWritten(1000);
        ASSERT_EQ(device.receive(1), QByteArray("?"));

        if (c.loss == Loss::ServerStops) {
            server.stop();
        } else {
            device.hangUp();
        }
        if (c.duringWait) {
            EXPECT_FALSE(port.waitForReadyRead(2000));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 2000));
        }
        ASSERT_EQ(lost.size(), 1) << server.output().toStdString();
        EXPECT_EQ(lost[0][0].value<NetworkPort::Failure>(), NetworkPort::Failure::ClosedByServer);
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(port.waitForReadyRead(50));
        EXPECT_EQ(lost.size(), 1);
    }
}
