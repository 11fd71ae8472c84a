#include "serial/NetworkPort.h"
#include "serial/SerialLink.h"
#include "support/LoopbackListener.h"
#include "support/PseudoTerminal.h"
#include "support/Ser2Net.h"
#include "support/SimulatedDevice.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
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
        listener_ = listenOnLoopback(1, port_);
        if (listener_ < 0) {
            return;
        }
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

// One step of a Telnet server's script: once the client has sent awaited
// (counted from where the previous step's match ended), the server sends
// answer. An empty awaited answers at once.
struct Exchange {
    QByteArray awaited;
    QByteArray answer;
};

// An RFC 2217 server of the test's own on 127.0.0.1, well-behaved or hostile
// as its script says: it accepts one connection, plays the script, and then
// holds the connection open, or closes it when the script says so. It keeps
// every byte the client sent. It runs on a thread of its own, since the
// port's open blocks the test's thread.
class TelnetServer {
public:
    TelnetServer(std::vector<Exchange> script, bool closeAtEnd)
        : script_(std::move(script)), closeAtEnd_(closeAtEnd) {
        listener_ = listenOnLoopback(1, port_);
        if (listener_ < 0) {
            return;
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~TelnetServer() {
        // Ends accept() and recv() alike; the connection is closed only once
        // the thread is done with it.
        ::shutdown(listener_, SHUT_RDWR);
        const int connection = connection_.load();
        if (connection >= 0) {
            ::shutdown(connection, SHUT_RDWR);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (connection_.load() >= 0) {
            ::close(connection_.load());
        }
        ::close(listener_);
    }
    TelnetServer(const TelnetServer&) = delete;
    TelnetServer& operator=(const TelnetServer&) = delete;

    PortTarget target(PortTarget::Kind kind) const {
        PortTarget target;
        target.kind = kind;
        target.host = QStringLiteral("127.0.0.1");
        target.port = port_;
        return target;
    }
    QByteArray received() const {
        const QMutexLocker lock(&mutex_);
        return received_;
    }

private:
    void send(int connection, const QByteArray& bytes) {
        if (::send(connection, bytes.constData(), static_cast<size_t>(bytes.size()),
                   MSG_NOSIGNAL) != bytes.size()) {
            ADD_FAILURE() << "the Telnet server could not send";
        }
    }
    void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        connection_ = connection;
        size_t step = 0;
        qsizetype matchedUpTo = 0;
        char buffer[4096];
        while (true) {
            while (step < script_.size()) {
                const QByteArray seen = received();
                const qsizetype at = seen.indexOf(script_[step].awaited, matchedUpTo);
                if (at < 0) {
                    break;
                }
                matchedUpTo = at + script_[step].awaited.size();
                send(connection, script_[step].answer);
                ++step;
            }
            if (step == script_.size() && closeAtEnd_) {
                break;
            }
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                break;
            }
            const QMutexLocker lock(&mutex_);
            received_.append(buffer, count);
        }
        ::shutdown(connection, SHUT_RDWR);
    }

    std::vector<Exchange> script_;
    bool closeAtEnd_ = false;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> connection_{-1};
    std::thread thread_;
    mutable QMutex mutex_;
    QByteArray received_;
};

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (const int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

// Telnet's command bytes and the options the tests speak of.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int kBinary = 0, kEcho = 1, kTerminalType = 24, kWindowSize = 31, kComPort = 44,
              kCompress2 = 86;

// Data as a Telnet server sends it, 0xFF doubled.
QByteArray doubled(const QByteArray& data) {
    QByteArray result;
    for (const char byte : data) {
        result.append(byte);
        if (static_cast<unsigned char>(byte) == IAC) {
            result.append(byte);
        }
    }
    return result;
}

QByteArray comPortReply(std::initializer_list<int> payload) {
    return bytes({IAC, SB, kComPort}) + doubled(bytes(payload)) + bytes({IAC, SE});
}

// A working server's answers to the client's offers and to its line settings
// (115200 baud, 8 data bits, no parity, one stop bit, no flow control, RTS
// inactive), in the order ser2net sends them.
const QByteArray kAcceptsOffers = bytes({IAC, DO, kBinary, IAC, WILL, kBinary, IAC, DO, kComPort});
const QByteArray kLineReplies = comPortReply({105, 1}) + comPortReply({105, 12}) +
                                comPortReply({101, 0, 1, 0xc2, 0}) + comPortReply({102, 8}) +
                                comPortReply({103, 1}) + comPortReply({104, 1});
// The client's offers end with its WILL COM-PORT, its line settings with the
// stop size.
const QByteArray kClientOffers = bytes({IAC, WILL, kComPort});
const QByteArray kClientLineSettings = bytes({IAC, SB, kComPort, 4, 1, IAC, SE});

std::vector<Exchange> workingScript(const QByteArray& offersAnswer, const QByteArray& lineAnswer,
                                    const QByteArray& reply) {
    return {{kClientOffers, offersAnswer},
            {kClientLineSettings, lineAnswer},
            {QByteArray("?version\r"), reply}};
}

// Reads whatever the port receives until it has been quiet for 300 ms.
QByteArray readUntilQuiet(NetworkPort& port) {
    QByteArray received;
    while (port.waitForReadyRead(300)) {
        received += port.readAll();
    }
    return received + port.readAll();
}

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

// Servers that speak Telnet oddly or with hostile intent. The client takes no
// option it did not ask for, interprets nothing a server sends under one,
// never decompresses, drops an overlong subnegotiation whole, and a repeated
// or short reply to a line setting neither blocks the open nor counts twice.
TEST(NetworkPortTest, StandsUpToOddAndHostileTelnetServers) {
    const QByteArray firmware("Nolvane Dispenser Firmware 1.07,HW2\r");
    // What a server that starts compression unasked sends: the start, then a
    // deflate stream of 2 MB of text (qCompress puts 4 bytes of length in
    // front of the stream).
    const QByteArray compressed = qCompress(QByteArray(2 * 1024 * 1024, 'N'), 9).sliced(4);
    const QByteArray startCompression = bytes({IAC, SB, kCompress2, IAC, SE});
    // A subnegotiation of 20 KB that holds a device's reply, and a reply
    // after it.
    const QByteArray overlong = bytes({IAC, SB, kComPort}) + QByteArray(16 * 1024, 'x') + firmware +
                                QByteArray(4 * 1024, 'y') + bytes({IAC, SE});
    const QByteArray shortBaudReply = comPortReply({101, 0, 1});

    const struct {
        const char* what;
        std::vector<Exchange> script;
        NetworkPort::Failure failure;
        // What the client reads after it has sent "?version\r".
        QByteArray data;
        // What the client must have answered, in this order.
        QByteArray answers;
    } cases[] = {
        {"a working server", workingScript(kAcceptsOffers, kLineReplies, firmware),
         NetworkPort::Failure::None, firmware, QByteArray()},
        {"every line reply twice",
         workingScript(kAcceptsOffers, kLineReplies + kLineReplies, firmware),
         NetworkPort::Failure::None, firmware, QByteArray()},
        {"a short baud rate reply before the whole ones",
         workingScript(kAcceptsOffers, shortBaudReply + kLineReplies, firmware),
         NetworkPort::Failure::None, firmware, QByteArray()},
        {"only a short baud rate reply",
         workingScript(kAcceptsOffers,
                       shortBaudReply + comPortReply({102, 8}) + comPortReply({103, 1}) +
                           comPortReply({104, 1}),
                       firmware),
         NetworkPort::Failure::Timeout, QByteArray(), QByteArray()},
        {"a line set to 9600 baud",
         workingScript(kAcceptsOffers, comPortReply({101, 0, 0, 0x25, 0x80}) + kLineReplies,
                       firmware),
         NetworkPort::Failure::LineRefused, QByteArray(), QByteArray()},
        {"options the client never offered",
         workingScript(kAcceptsOffers + bytes({IAC, DO, kTerminalType, IAC, WILL, kEcho, IAC, DO,
                                               kWindowSize, IAC, WONT, kEcho}),
                       kLineReplies, firmware),
         NetworkPort::Failure::None, firmware,
         bytes({IAC, WONT, kTerminalType, IAC, DONT, kEcho, IAC, WONT, kWindowSize})},
        {"compression offered and started unasked",
         workingScript(kAcceptsOffers + bytes({IAC, WILL, kCompress2}), kLineReplies,
                       startCompression + doubled(compressed)),
         NetworkPort::Failure::None, compressed, bytes({IAC, DONT, kCompress2})},
        {"compression started without an offer",
         workingScript(kAcceptsOffers, kLineReplies, startCompression + doubled(compressed)),
         NetworkPort::Failure::None, compressed, QByteArray()},
        {"a reply inside an overlong subnegotiation",
         workingScript(kAcceptsOffers, kLineReplies, overlong + QByteArray("tail\r")),
         NetworkPort::Failure::None, QByteArray("tail\r"), QByteArray()},
        {"line replies before the COM port option is agreed count for nothing",
         workingScript(kLineReplies + kAcceptsOffers, QByteArray(), firmware),
         NetworkPort::Failure::Timeout, QByteArray(), QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetServer server(c.script, false);
        NetworkPort port;
        const bool opened =
            port.connectTo(server.target(PortTarget::Kind::Rfc2217), kConnectBoundMs);
        EXPECT_EQ(port.failure(), c.failure) << port.errorString().toStdString();
        ASSERT_EQ(opened, c.failure == NetworkPort::Failure::None);
        if (opened) {
            port.write("?version\r");
            EXPECT_EQ(readUntilQuiet(port), c.data);
            EXPECT_TRUE(port.isOpen());
        }
        const QByteArray sent = server.received();
        qsizetype from = 0;
        for (qsizetype at = 0; at < c.answers.size(); at += 3) {
            const QByteArray answer = c.answers.sliced(at, 3);
            const qsizetype found = sent.indexOf(answer, from);
            EXPECT_GE(found, 0) << "answer " << at / 3 << " missing";
            from = std::max(from, found + 3);
        }
        // The client never takes an option it did not offer.
        for (const int option : {kEcho, kTerminalType, kWindowSize, kCompress2}) {
            EXPECT_EQ(sent.indexOf(bytes({IAC, DO, option})), -1) << option;
            EXPECT_EQ(sent.indexOf(bytes({IAC, WILL, option})), -1) << option;
        }
    }
}

// A server that accepts the connection and closes it at once is reported as
// closed by the server, whether the close overtakes the open or follows it,
// and nothing is written to the closed port.
TEST(NetworkPortTest, AServerThatClosesAtOnceIsClosedByTheServer) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            warnings.append(message);
        });
    for (const PortTarget::Kind kind : {PortTarget::Kind::Tcp, PortTarget::Kind::Rfc2217}) {
        // The close races the open, and the two orders are both met only
        // over many tries.
        for (int attempt = 0; attempt < 30; ++attempt) {
            SCOPED_TRACE(kind == PortTarget::Kind::Tcp ? "tcp" : "rfc2217");
            TelnetServer server({}, true);
            SerialLink link;
            if (serialOpenTarget(link, server.target(kind))) {
                serialWrite(link, "?version\r", 9);
                EXPECT_FALSE(serialWaitForData(link));
                EXPECT_TRUE(serialTakePortLost(link));
                EXPECT_EQ(link.lossReason(), NetworkPort::Failure::ClosedByServer);
            } else {
                EXPECT_EQ(link.lastOpenFailure().networkFailure,
                          NetworkPort::Failure::ClosedByServer)
                    << link.lastOpenFailure().error.toStdString();
            }
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// A server that says that another client holds its port and closes the
// connection (ser2net's notice) is busy, not merely closed, whether the
// notice comes before the open ends or after, and whether it is read or
// dropped; any other last words are a close.
TEST(NetworkPortTest, AServerThatSaysItsPortIsInUseIsBusy) {
    const struct {
        const char* words;
        NetworkPort::Failure failure;
    } cases[] = {
        {"Port already in use\r\n", NetworkPort::Failure::ServerBusy},
        {"Port already in use, try later\r\n", NetworkPort::Failure::ClosedByServer},
        {"Goodbye\r\n", NetworkPort::Failure::ClosedByServer},
    };
    for (const auto& c : cases) {
        for (const PortTarget::Kind kind : {PortTarget::Kind::Tcp, PortTarget::Kind::Rfc2217}) {
            SCOPED_TRACE(std::string(c.words) +
                         (kind == PortTarget::Kind::Tcp ? " tcp" : " rfc2217"));
            TelnetServer server({{QByteArray(), QByteArray(c.words)}}, true);
            SerialLink link;
            if (serialOpenTarget(link, server.target(kind))) {
                serialWrite(link, "?version\r", 9);
                serialWaitForData(link);
                EXPECT_TRUE(QTest::qWaitFor([&] { return serialTakePortLost(link); }, 2000));
                EXPECT_EQ(link.lossReason(), c.failure);
            } else {
                EXPECT_EQ(link.lastOpenFailure().networkFailure, c.failure)
                    << link.lastOpenFailure().error.toStdString();
            }
        }
    }
}

// A host name is looked up within the connect's bound: a name the resolver
// does not know fails as such, and a known name connects through whichever
// of its addresses takes the connection.
TEST(NetworkPortTest, LooksUpHostNamesWithinTheBound) {
    TelnetServer server({}, false);
    const struct {
        const char* what;
        const char* host;
        NetworkPort::Failure failure;
    } cases[] = {
        {"an unknown name", "nolvane-lab.invalid", NetworkPort::Failure::HostNotFound},
        {"an empty label", "lab..invalid", NetworkPort::Failure::HostNotFound},
        {"localhost", "localhost", NetworkPort::Failure::None},
        {"an address", "127.0.0.1", NetworkPort::Failure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortTarget target = server.target(PortTarget::Kind::Tcp);
        target.host = QString::fromLatin1(c.host);
        NetworkPort port;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(port.connectTo(target, kConnectBoundMs), c.failure == NetworkPort::Failure::None);
        // Did not hang: the bound and a generous margin for a loaded machine.
        EXPECT_LT(clock.elapsed(), kConnectBoundMs + 4000);
        EXPECT_EQ(port.failure(), c.failure) << port.errorString().toStdString();
        port.close();
    }
}
