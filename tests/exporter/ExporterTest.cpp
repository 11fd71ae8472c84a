#include "clisupport/CliProcess.h"
#include "exportersupport/ExporterProcess.h"
#include "serial/SerialLink.h"
#include "support/PseudoTerminal.h"
#include "support/Ser2Net.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <crypt.h>
#include <csignal>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const kStates[] = {"ok",         "absent",      "denied",        "busy",
                               "no_answer",  "not_nolvane", "invalid_reply", "unreachable",
                               "bad_mapping"};

// The one state that is 1, or what is wrong with the states.
std::string stateOf(const QByteArray& exposition) {
    std::string found;
    for (const char* state : kStates) {
        const double value =
            sampleOf(exposition, QByteArray("nolvane_port_state{state=\"") + state + "\"}");
        if (std::isnan(value)) {
            return std::string("no series for ") + state;
        }
        if (value == 1) {
            found += found.empty() ? state : std::string(" and ") + state;
        }
    }
    return found;
}

// A device on a pseudo-terminal that names itself a Nolvane and answers
// every other query with a number far out of any field's range.
class OutOfRangeDevice {
public:
    explicit OutOfRangeDevice(const QString& linkPath) {
        terminal_.linkAs(linkPath);
        thread_ = std::thread([this] {
            QByteArray command;
            while (!stop_) {
                // A read gives what has come, which may be several commands.
                for (const char c : terminal_.receive(1, 50)) {
                    if (c != '\r') {
                        command += c;
                        continue;
                    }
                    if (command == "?version") {
                        terminal_.send("Nolvane Dispenser Firmware 1.07,HW2\r");
                    } else if (!command.isEmpty()) {
                        terminal_.send("99999999\r");
                    }
                    command.clear();
                }
            }
        });
    }
    ~OutOfRangeDevice() {
        stop_ = true;
        thread_.join();
    }

private:
    PseudoTerminal terminal_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

QProcessEnvironment withPortsFile(const QString& path) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOLVANE_PORTS"), path);
    return environment;
}

} // namespace

// Each state a port can be in, as a probe tells it: exactly one state series
// is 1, nolvane_up only for a Nolvane read in full, the device's values only
// then, every answer as promtool wants it, within the scrape's timeout, and
// nothing but queries on the wire.
TEST(ExporterTest, ProbeTellsTheStateOfEachPort) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10, answering("Acme Pump Firmware 2.0,X"));
    devices.addDevice(11, withFault(sim::Fault::Silent));
    devices.addDevice(12, withFault(sim::Fault::Garbage));
    const OutOfRangeDevice outOfRange(devices.directory() + QStringLiteral("/ttyUSB6"));
    devices.addDevice(13, withFault(sim::Fault::Trickle));
    devices.addDevice(14, upright());
    ASSERT_TRUE(devices.isReady());
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QByteArray refusing = "tcp://127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    // COM5 leads to ser2net, whose port another client holds.
    sim::Simulator behindNetwork(inverse(1));
    ASSERT_TRUE(behindNetwork.start());
    Ser2Net server;
    ASSERT_TRUE(
        server.start(QString::fromStdString(behindNetwork.slavePath()), Ser2Net::Mode::RawTcp));
    QTcpSocket otherClient;
    otherClient.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(otherClient.waitForConnected(5000));
    QTemporaryDir dir;
    const QString ports = writeFile(dir, "ports.conf",
                                    "COM3 = " + refusing + "\nCOM4 = tcp://127.0.0.1:40O1\n" +
                                        "COM5 = " + server.target().text().toUtf8() + "\n");
    ExporterProcess exporter({}, withPortsFile(ports));
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();

    // COM14 is held by another program (here the test) for the whole probe.
    SerialLink holder;
    ASSERT_TRUE(serialOpen(holder, 14));

    const struct {
        const char* target;
        const char* state;
    } cases[] = {
        {"COM9", "ok"},
        {"com9", "ok"},
        {"COM20", "absent"},
        {"COM10", "not_nolvane"},
        {"COM11", "no_answer"},
        {"COM12", "not_nolvane"},
        {"COM15", "invalid_reply"},
        {"COM13", "no_answer"},
        {"COM14", "busy"},
        {"COM3", "unreachable"},
        {"COM4", "bad_mapping"},
        {"COM5", "busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        for (int number = 9; number <= 14; ++number) {
            devices.device(number).clearReceived();
        }
        QElapsedTimer timer;
        timer.start();
        HttpAnswer answer = exporter.get(QByteArray("/probe?target=") + c.target,
                                         "X-Prometheus-Scrape-Timeout-Seconds: 3\r\n");
        const qint64 took = timer.elapsed();
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        EXPECT_EQ(answer.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
        EXPECT_EQ(stateOf(answer.body), c.state) << answer.body.toStdString();
        const bool ok = std::string(c.state) == "ok";
        EXPECT_EQ(sampleOf(answer.body, "nolvane_up"), ok ? 1 : 0);
        EXPECT_EQ(std::isnan(sampleOf(answer.body, "nolvane_dispensed_units")), !ok)
            << answer.body.toStdString();
        EXPECT_LT(took, 3000);
        EXPECT_EQ(promtoolComplaint(answer.body), QString()) << answer.body.toStdString();
        for (int number = 9; number <= 14; ++number) {
            EXPECT_TRUE(allQueries(devices.device(number).commands()))
                << devices.device(number).received();
        }
    }
    EXPECT_TRUE(behindNetwork.commands().empty());
    // The held ports are answered again once they are free.
    serialClose(holder);
    EXPECT_EQ(stateOf(exporter.get("/probe?target=COM14").body), "ok");
    otherClient.abort();
    QThread::msleep(200);
    EXPECT_EQ(stateOf(exporter.get("/probe?target=COM5").body), "ok");
}

namespace {

// A network port whose connect never completes: a listener whose queue of
// connections one client already fills, so that the kernel drops the next
// client's handshake.
class DeadNetworkPort {
public:
    DeadNetworkPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        filler_.connectToHost(QHostAddress::LocalHost, port_);
        if (!filler_.waitForConnected(2000)) {
            port_ = 0;
        }
    }
    ~DeadNetworkPort() {
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    DeadNetworkPort(const DeadNetworkPort&) = delete;
    DeadNetworkPort& operator=(const DeadNetworkPort&) = delete;

    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    QTcpSocket filler_;
};

} // namespace

// A scrape timeout shorter than the open's wait for a held device, or than a
// network connect's bound: the probe is answered within it with what it
// found so far, busy for a device another program holds and unreachable for
// a network port whose connect has not completed, not as a device that did
// not answer.
TEST(ExporterTest, ShortScrapeTimeoutStillTellsTheState) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    const DeadNetworkPort dead;
    ASSERT_NE(dead.port(), 0);
    QTemporaryDir dir;
    const QString ports = writeFile(
        dir, "ports.conf", "COM3 = tcp://127.0.0.1:" + QByteArray::number(dead.port()) + "\n");
    ExporterProcess exporter({}, withPortsFile(ports));
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
    SerialLink holder;
    ASSERT_TRUE(serialOpen(holder, 9));

    const struct {
        const char* target;
        const char* timeout;
        const char* state;
    } cases[] = {
        {"COM9", "1", "busy"},
        {"COM9", "0.6", "busy"},
        {"COM3", "1", "unreachable"},
        {"COM3", "0.6", "unreachable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " within " + c.timeout + " s");
        // The last case's probe goes on to its own bounds after its answer
        // and holds its device meanwhile: this one waits until it ended.
        QThread::msleep(1200);
        QElapsedTimer timer;
        timer.start();
        const HttpAnswer answer =
            exporter.get(QByteArray("/probe?target=") + c.target,
                         QByteArray("X-Prometheus-Scrape-Timeout-Seconds: ") + c.timeout + "\r\n");
        const qint64 took = timer.elapsed();
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(stateOf(answer.body), c.state) << answer.body.toStdString();
        EXPECT_EQ(sampleOf(answer.body, "nolvane_up"), 0);
        EXPECT_LT(took, static_cast<qint64>(std::stod(c.timeout) * 1000));
    }
    EXPECT_TRUE(devices.sim().commands().empty()) << devices.sim().received();
}

// What a Nolvane answers, as the metrics give it: the device's facts and
// status, the counter in seconds in a timed drop mode only, each setting the
// drop mode uses.
TEST(ExporterTest, ProbeExportsWhatTheDeviceAnswers) {
    sim::Options interval = inverse(2);
    interval.error = 20;
    SimulatedDevice devices(interval, 9);
    devices.addDevice(10, upright());
    devices.addDevice(11, answering("Nolvane \"Pump\" \\beta\x07"));
    ASSERT_TRUE(devices.isReady());
    ExporterProcess exporter;
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();

    const QByteArray timed = exporter.get("/probe?target=COM9").body;
    EXPECT_EQ(sampleOf(timed,
                       "nolvane_device_info{firmware=\"Nolvane Dispenser Firmware 1.07,HW2\","
                       "device_type=\"inverse\",drop_mode=\"interval\"}"),
              1)
        << timed.toStdString();
    EXPECT_EQ(sampleOf(timed, "nolvane_error_code"), 20);
    EXPECT_EQ(sampleOf(timed, "nolvane_firmware_version"), 1.07);
    EXPECT_EQ(sampleOf(timed, "nolvane_dispensing"), 0);
    EXPECT_EQ(sampleOf(timed, "nolvane_interval_state"), 0);
    EXPECT_FALSE(std::isnan(sampleOf(timed, "nolvane_dispensed_seconds")));
    EXPECT_FALSE(std::isnan(sampleOf(timed, "nolvane_setting{field=\"interval\"}")));
    EXPECT_TRUE(std::isnan(sampleOf(timed, "nolvane_setting{field=\"dropNr\"}")));

    const QByteArray drops = exporter.get("/probe?target=COM10").body;
    EXPECT_EQ(sampleOf(drops, "nolvane_error_code"), 0);
    EXPECT_TRUE(std::isnan(sampleOf(drops, "nolvane_dispensed_seconds")));
    EXPECT_TRUE(std::isnan(sampleOf(drops, "nolvane_interval_state")));
    EXPECT_FALSE(std::isnan(sampleOf(drops, "nolvane_setting{field=\"dropNr\"}")));
    EXPECT_EQ(promtoolComplaint(drops), QString());

    // The firmware label is the device's text: what a terminal would obey is
    // escaped first, then the quote and the backslash as the format has it; a
    // line without a version number gives no version, rather than a 0.
    const QByteArray odd = exporter.get("/probe?target=COM11").body;
    EXPECT_EQ(sampleOf(odd, "nolvane_device_info{firmware=\"Nolvane \\\"Pump\\\" \\\\\\\\beta"
                            "\\\\x07\",device_type=\"inverse\",drop_mode=\"manual\"}"),
              1)
        << odd.toStdString();
    EXPECT_TRUE(std::isnan(sampleOf(odd, "nolvane_firmware_version"))) << odd.toStdString();
    EXPECT_EQ(promtoolComplaint(odd), QString()) << odd.toStdString();
}

// The status replies are checked by the command line's reply rules, as the
// read-back's are: a reply a lenient reader would take a number from but the
// command line calls invalid makes the probe invalid_reply, and none of the
// device's values is exported.
TEST(ExporterTest, StatusRepliesAreCheckedAsTheCommandLineChecksThem) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    ExporterProcess exporter;
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"?err", "20abc"}, {"?err", "2x0"}, {"?status", "2"}, {"?status", "1 1"}, {"?status", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " answered " + c.reply);
        devices.sim().setReply(c.command, c.reply);
        const QByteArray answer = exporter.get("/probe?target=COM9").body;
        EXPECT_EQ(stateOf(answer), "invalid_reply") << answer.toStdString();
        EXPECT_TRUE(std::isnan(sampleOf(answer, "nolvane_error_code"))) << answer.toStdString();
        EXPECT_TRUE(std::isnan(sampleOf(answer, "nolvane_dispensing")));
        devices.sim().restoreReply(c.command);
    }
    EXPECT_EQ(stateOf(exporter.get("/probe?target=COM9").body), "ok");
}

// Two scrapes of one device at once, through two COM numbers that lead to
// it: the second waits for the first instead of interleaving on the wire,
// and both are answered in full.
TEST(ExporterTest, TwoProbesOfOneDeviceTakeTurns) {
    sim::Options slow = inverse(1);
    // A probe longer than the wait for a device another program holds.
    slow.latencyMs = 80;
    SimulatedDevice devices(slow, 9);
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString ports =
        writeFile(dir, "ports.conf", "COM3 = " + devices.portPath().toUtf8() + "\n");
    ExporterProcess exporter({}, withPortsFile(ports));
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
    QTcpSocket first;
    QTcpSocket second;
    for (QTcpSocket* socket : {&first, &second}) {
        socket->connectToHost(QHostAddress::LocalHost, exporter.port());
        ASSERT_TRUE(socket->waitForConnected(2000));
    }
    first.write("GET /probe?target=COM9 HTTP/1.1\r\n\r\n");
    second.write("GET /probe?target=COM3 HTTP/1.1\r\n\r\n");
    QByteArray answers[2];
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && (first.state() == QAbstractSocket::ConnectedState ||
                                       second.state() == QAbstractSocket::ConnectedState)) {
        first.waitForReadyRead(10);
        second.waitForReadyRead(10);
        answers[0] += first.readAll();
        answers[1] += second.readAll();
    }
    for (const QByteArray& bytes : answers) {
        const HttpAnswer answer = parseAnswer(bytes);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(stateOf(answer.body), "ok") << answer.body.toStdString();
    }
    // One probe after the other: each identification starts a whole pass.
    const std::vector<std::string> commands = devices.sim().commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "?version"), 4);
    EXPECT_TRUE(allQueries(commands));
}

// A device compared with a document, as diff compares it: it matches the
// document exported from it, and after a colleague changed a setting it
// differs in that field alone.
TEST(ExporterTest, ProbeComparesWithADocument) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir documents;
    const CliRun exported = runCli(
        {"--port", "COM9", "export", "-o", documents.filePath(QStringLiteral("line-a.json"))});
    ASSERT_EQ(exported.exitCode, 0) << describe(exported);
    ExporterProcess exporter({QStringLiteral("--documents"), documents.path()});
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();

    const QByteArray same = exporter.get("/probe?target=COM9&document=line-a.json").body;
    EXPECT_EQ(sampleOf(same, "nolvane_configuration_matches{document=\"line-a.json\"}"), 1)
        << same.toStdString();
    EXPECT_FALSE(same.contains("nolvane_configuration_difference{"));

    const CliRun changed = runCli({"--port", "COM9", "set", "dropNr=44"});
    ASSERT_EQ(changed.exitCode, 0) << describe(changed);
    devices.sim().clearReceived();
    const QByteArray drift = exporter.get("/probe?target=COM9&document=line-a.json").body;
    EXPECT_EQ(sampleOf(drift, "nolvane_configuration_matches{document=\"line-a.json\"}"), 0)
        << drift.toStdString();
    EXPECT_EQ(sampleOf(drift, "nolvane_configuration_difference{document=\"line-a.json\","
                              "field=\"dropNr\"}"),
              1);
    EXPECT_EQ(drift.count("nolvane_configuration_difference{"), 1);
    EXPECT_EQ(promtoolComplaint(drift), QString());
    EXPECT_TRUE(allQueries(devices.sim().commands())) << devices.sim().received();
}

// Whoever reaches the exporter can make it reach only the ports the machine
// names, and read only documents in its directory; a request that is not
// sound HTTP is refused with its status. None of them touches a device.
TEST(ExporterTest, RefusesBadRequests) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir documents;
    QTemporaryDir outside;
    writeFile(outside, "secret.json", manualDocument(R"("dropNr": 5)"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.json")),
                            documents.filePath(QStringLiteral("link.json"))));
    writeFile(documents, "broken.json", "{");
    ASSERT_TRUE(QDir(documents.path()).mkdir(QStringLiteral("folder")));
    // A pipe that nobody writes, and a document over the 1 MiB bound.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(documents.filePath(QStringLiteral("pipe.json"))).constData(),
                 0600),
        0);
    writeFile(documents, "huge.json",
              manualDocument(R"("dropNr": 5)").replace("{", "{" + QByteArray(1100000, ' ')));
    ExporterProcess exporter({QStringLiteral("--documents"), documents.path()});
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();

    const QByteArray longLine = "GET /" + QByteArray(5000, 'a') + " HTTP/1.1\r\n\r\n";
    QByteArray manyHeaders = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i) {
        manyHeaders += "X-" + QByteArray::number(i) + ": 1\r\n";
    }
    manyHeaders += "\r\n";
    const QByteArray hugeHeader = "GET / HTTP/1.1\r\nX-A: " + QByteArray(20000, 'a') + "\r\n\r\n";
    const struct {
        QByteArray request;
        int status;
    } cases[] = {
        {"GET /probe HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target= HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM0 HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM41 HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&target=COM9 HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=%2Fdev%2FttyUSB0 HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=tcp%3A%2F%2F127.0.0.1%3A4001 HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9%ZZ HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=..%2Fsecret.json HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=.. HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=link.json HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=missing.json HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=broken.json HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=folder HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=pipe.json HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9&document=huge.json HTTP/1.1\r\n\r\n", 400},
        {"GET /probe?target=COM9 HTTP/1.1\r\nX-Prometheus-Scrape-Timeout-Seconds: soon\r\n\r\n",
         400},
        {"POST /probe?target=COM9 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"DELETE /metrics HTTP/1.1\r\n\r\n", 405},
        {"GET /nowhere HTTP/1.1\r\n\r\n", 404},
        {"GET /../etc/passwd HTTP/1.1\r\n\r\n", 404},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 400},
        {"GET / HTTP/1.1\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\nHost: x\n\n\r\n\r\n", 400},
        {"GET\r\n\r\n", 400},
        {longLine, 414},
        {manyHeaders, 431},
        {hugeHeader, 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.left(80).toStdString());
        const HttpAnswer answer = exporter.raw(c.request);
        EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
        EXPECT_FALSE(answer.body.isEmpty());
    }
    EXPECT_TRUE(devices.sim().commands().empty()) << devices.sim().received();
    // HEAD is GET without the body.
    HttpAnswer head = exporter.raw("HEAD /metrics HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_GT(head.headers["content-length"].toInt(), 0);
}

// Clients that hold connections without finishing a request: a thousand
// idle ones and one that sends a byte a second. A scrape is answered
// meanwhile, and the slow one is dropped within the head's bound.
TEST(ExporterTest, IdleAndSlowClientsDoNotKeepAScrapeOut) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    ExporterProcess exporter;
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, exporter.port());
        if (socket->waitForConnected(2000)) {
            idle.push_back(std::move(socket));
        }
    }
    ASSERT_GT(idle.size(), 500u);
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, exporter.port());
    ASSERT_TRUE(slow.waitForConnected(2000));
    slow.write("G");
    slow.flush();

    const HttpAnswer scrape = exporter.get("/probe?target=COM9");
    EXPECT_EQ(scrape.status, 200);
    EXPECT_EQ(stateOf(scrape.body), "ok");

    QElapsedTimer timer;
    timer.start();
    const QByteArray rest = "ET / HTTP/1.1\r\n";
    for (qsizetype i = 0; i < rest.size() && slow.state() == QAbstractSocket::ConnectedState; ++i) {
        slow.write(rest.mid(i, 1));
        slow.waitForBytesWritten(1000);
        slow.waitForDisconnected(1000);
    }
    EXPECT_NE(slow.state(), QAbstractSocket::ConnectedState);
    EXPECT_LT(timer.elapsed(), 14000);
    EXPECT_EQ(exporter.process().state(), QProcess::Running);
}

// A device the exporter may not open, as its service in the dialout group
// finds a device of another group: denied, not absent or busy. Root opens
// every device, so a test run by root starts the exporter as nobody.
TEST(ExporterTest, RefusedDeviceIsDenied) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    std::function<void()> asNobody;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            GTEST_SKIP() << "no user nobody to run the exporter as";
        }
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        asNobody = [uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
                ::_exit(127);
            }
        };
        // Nobody reaches the device's link, not the device.
        QFile::setPermissions(devices.directory(), QFile::permissions(devices.directory()) |
                                                       QFile::ExeOther | QFile::ReadOther);
    }
    QFile device(QString::fromStdString(devices.sim().slavePath()));
    const QFile::Permissions before = device.permissions();
    ASSERT_TRUE(device.setPermissions(::geteuid() == 0 ? QFile::ReadOwner | QFile::WriteOwner
                                                       : QFile::Permissions()));
    ExporterProcess exporter(
        {}, withPortsFile(QStringLiteral("/nonexistent/nolvane-test/ports.conf")), asNobody);
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
    const HttpAnswer answer = exporter.get("/probe?target=COM9");
    device.setPermissions(before);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(stateOf(answer.body), "denied") << answer.body.toStdString();
    EXPECT_EQ(sampleOf(answer.body, "nolvane_up"), 0);
    EXPECT_EQ(promtoolComplaint(answer.body), QString()) << answer.body.toStdString();
    EXPECT_TRUE(devices.sim().commands().empty());
}

namespace {

int descriptorsOf(qint64 pid) {
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                .entryList(QDir::NoDotAndDotDot | QDir::System)
                                .size());
}

} // namespace

// More clients than the exporter keeps connections for, each asking and
// never reading its answer: a scrape is answered meanwhile, and the
// exporter lets every one of them go instead of holding a connection each.
TEST(ExporterTest, ClientsThatNeverReadAreLetGo) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    ExporterProcess exporter;
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
    const qint64 pid = exporter.process().processId();
    const int idle = descriptorsOf(pid);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 400; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024);
        socket->connectToHost(QHostAddress::LocalHost, exporter.port());
        if (!socket->waitForConnected(2000)) {
            continue;
        }
        socket->write(i % 2 == 0 ? "GET /metrics HTTP/1.1\r\n\r\n" : "GET /sd HTTP/1.1\r\n\r\n");
        socket->waitForBytesWritten(1000);
        clients.push_back(std::move(socket));
    }
    ASSERT_GT(clients.size(), 300u);

    const HttpAnswer scrape = exporter.get("/probe?target=COM9");
    EXPECT_EQ(scrape.status, 200);
    EXPECT_EQ(stateOf(scrape.body), "ok");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000 && descriptorsOf(pid) > idle + 4) {
        QThread::msleep(100);
    }
    EXPECT_LE(descriptorsOf(pid), idle + 4) << "of " << clients.size() << " clients";
    EXPECT_EQ(exporter.process().state(), QProcess::Running);
}

// /sd: every port where a Nolvane answers, a network port of the ports file
// too, with its labels, in the format of Prometheus's HTTP service discovery;
// a port where one answered before stays listed.
TEST(ExporterTest, ServiceDiscoveryListsTheNolvanes) {
    SimulatedDevice devices(inverse(2), 9);
    devices.addDevice(10, answering("Acme Pump Firmware 2.0,X"));
    ASSERT_TRUE(devices.isReady());
    // Outside the device table, so that only the network reaches it.
    sim::Simulator behindNetwork(upright());
    ASSERT_TRUE(behindNetwork.start());
    Ser2Net server;
    ASSERT_TRUE(
        server.start(QString::fromStdString(behindNetwork.slavePath()), Ser2Net::Mode::RawTcp));
    QTemporaryDir dir;
    const QString ports =
        writeFile(dir, "ports.conf", "COM5 = " + server.target().text().toUtf8() + "\n");
    ExporterProcess exporter({}, withPortsFile(ports));
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();

    HttpAnswer answer = exporter.get("/sd");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers["content-type"], "application/json");
    const QJsonArray groups = QJsonDocument::fromJson(answer.body).array();
    // COM10 is no Nolvane.
    const struct {
        const char* port;
        const char* deviceType;
        const char* dropMode;
    } expected[] = {
        {"COM5", "upright", "drops"},
        {"COM9", "inverse", "interval"},
    };
    ASSERT_EQ(groups.size(), static_cast<qsizetype>(std::size(expected)))
        << answer.body.toStdString();
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].port);
        const QJsonObject group = groups[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(group["targets"].toArray(), QJsonArray{QLatin1String(expected[i].port)});
        const QJsonObject labels = group["labels"].toObject();
        EXPECT_EQ(labels["port"].toString(), QLatin1String(expected[i].port));
        EXPECT_EQ(labels["firmware"].toString(),
                  QLatin1String("Nolvane Dispenser Firmware 1.07,HW2"));
        EXPECT_EQ(labels["device_type"].toString(), QLatin1String(expected[i].deviceType));
        EXPECT_EQ(labels["drop_mode"].toString(), QLatin1String(expected[i].dropMode));
    }

    // COM9's adapter is pulled out: its port stays listed as it was, so that
    // Prometheus goes on probing it and sees it absent, rather than losing
    // the device from its targets without a word.
    ASSERT_TRUE(QFile::remove(devices.directory() + QStringLiteral("/ttyUSB0")));
    const HttpAnswer later = exporter.get("/sd");
    EXPECT_EQ(QJsonDocument::fromJson(later.body).array(), groups) << later.body.toStdString();
    EXPECT_EQ(stateOf(exporter.get("/probe?target=COM9").body), "absent");
}

// The exporter's own metrics and its page; both pass promtool and name what
// happened.
TEST(ExporterTest, OwnMetricsCountTheProbes) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    ExporterProcess exporter;
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
    exporter.get("/probe?target=COM9");
    exporter.get("/probe?target=COM20");
    exporter.get("/probe?target=COM20");
    const QByteArray metrics = exporter.get("/metrics").body;
    EXPECT_EQ(sampleOf(metrics, "nolvane_exporter_probes_total{outcome=\"ok\"}"), 1);
    EXPECT_EQ(sampleOf(metrics, "nolvane_exporter_probes_total{outcome=\"absent\"}"), 2);
    EXPECT_EQ(sampleOf(metrics, "nolvane_exporter_probe_duration_seconds_count"), 3);
    EXPECT_EQ(sampleOf(metrics, "nolvane_exporter_build_info{version=\"" NOLVANE_VERSION "\"}"), 1);
    EXPECT_EQ(promtoolComplaint(metrics), QString()) << metrics.toStdString();
    const HttpAnswer page = exporter.get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("/probe") && page.body.contains("/sd") &&
                page.body.contains("/metrics"));
}

// SIGTERM or SIGINT while a probe waits for a slow device: the probe ends,
// the port is closed and free again, and the exporter ends with 0.
TEST(ExporterTest, EndsCleanlyOnSigtermAndSigint) {
    sim::Options late = withFault(sim::Fault::Late);
    SimulatedDevice devices(late, 9);
    ASSERT_TRUE(devices.isReady());
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        auto exporter = std::make_unique<ExporterProcess>();
        ASSERT_TRUE(exporter->isReady());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, exporter->port());
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write("GET /probe?target=COM9 HTTP/1.1\r\n\r\n");
        client.waitForBytesWritten(1000);
        QThread::msleep(300);
        ASSERT_EQ(::kill(static_cast<pid_t>(exporter->process().processId()), signal), 0);
        ASSERT_TRUE(exporter->process().waitForFinished(15000));
        EXPECT_EQ(exporter->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(exporter->process().exitCode(), 0) << exporter->errors().toStdString();
        SerialLink link;
        EXPECT_TRUE(serialOpen(link, 9)) << link.lastOpenFailure().error.toStdString();
        serialClose(link);
    }
}

namespace {

// A bcrypt hash of password, at the lowest cost, as htpasswd -B makes them.
QByteArray bcryptHash(const char* password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE] = {};
    if (crypt_gensalt_rn("$2y$", 4, nullptr, 0, salt, sizeof salt) == nullptr) {
        return {};
    }
    crypt_data data = {};
    const char* hash = crypt_rn(password, salt, &data, sizeof data);
    return hash == nullptr ? QByteArray() : QByteArray(hash);
}

QByteArray basic(const char* credentials) {
    return "Authorization: Basic " + QByteArray(credentials).toBase64() + "\r\n";
}

} // namespace

// With the web configuration file of Prometheus's exporters: only a request
// with a user's password is answered, a plain request to the TLS listener
// gets no HTTP answer, and a file that cannot be used stops the start with
// what is wrong.
TEST(ExporterTest, WebConfigurationAsksForCredentialsAndTls) {
    SimulatedDevice devices(inverse(1), 9);
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                   "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QByteArray hash = bcryptHash("s3cret");
    ASSERT_FALSE(hash.isEmpty());

    const QString authOnly =
        writeFile(dir, "auth.yml", "basic_auth_users:\n  prometheus: " + hash + "\n");
    {
        ExporterProcess exporter({QStringLiteral("--web.config.file"), authOnly});
        ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
        const struct {
            QByteArray headers;
            int status;
        } cases[] = {
            {"", 401},
            {basic("prometheus:wrong"), 401},
            {basic("nobody:s3cret"), 401},
            {basic("prometheus"), 401},
            {"Authorization: Basic !!!\r\n", 401},
            {"Authorization: Bearer s3cret\r\n", 401},
            {basic("prometheus:s3cret"), 200},
            {basic("prometheus:s3cret"), 200},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.headers.toStdString());
            HttpAnswer answer = exporter.get("/probe?target=COM9", c.headers);
            EXPECT_EQ(answer.status, c.status);
            if (c.status == 401) {
                EXPECT_EQ(answer.headers["www-authenticate"], "Basic realm=\"nolvane-exporter\"");
                EXPECT_FALSE(answer.body.contains("nolvane_up"));
            }
        }
    }

    const QString tls = writeFile(dir, "tls.yml",
                                  "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n"
                                  "basic_auth_users:\n  prometheus: " +
                                      hash + "\n");
    {
        ExporterProcess exporter({QStringLiteral("--web.config.file"), tls});
        ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();
        EXPECT_EQ(exporter.get("/metrics", basic("prometheus:s3cret")).status, 0);
        const auto scrapeOverTls = [&exporter] {
            QSslSocket socket;
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), exporter.port());
            if (!socket.waitForEncrypted(10000)) {
                return HttpAnswer{};
            }
            socket.write("GET /metrics HTTP/1.1\r\n" + basic("prometheus:s3cret") + "\r\n");
            QByteArray bytes;
            while (socket.waitForReadyRead(5000)) {
                bytes += socket.readAll();
            }
            return parseAnswer(bytes);
        };
        EXPECT_EQ(scrapeOverTls().status, 200);
        // More clients than the exporter keeps connections for connect and
        // never begin their handshake: a scrape over TLS is answered at once.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, exporter.port());
        }
        const auto connected = std::count_if(idle.begin(), idle.end(), [](const auto& socket) {
            return socket->waitForConnected(1000);
        });
        // More than the 256 the exporter keeps; the oldest may have been
        // dropped already.
        EXPECT_GT(connected, 256);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(scrapeOverTls().status, 200);
        EXPECT_LT(timer.elapsed(), 5000);
    }

    const struct {
        const char* name;
        QByteArray text;
        const char* says;
    } bad[] = {
        {"unknown.yml", "http_server_config:\n  http2: false\n", "http_server_config"},
        {"hash.yml", "basic_auth_users:\n  prometheus: s3cret\n", "not a bcrypt hash"},
        {"half.yml", "tls_server_config:\n  cert_file: cert.pem\n", "key_file"},
        {"missing.yml", "tls_server_config:\n  cert_file: none.pem\n  key_file: key.pem\n",
         "none.pem"},
        {"nokey.yml", "tls_server_config:\n  cert_file: cert.pem\n  key_file: cert.pem\n",
         "private key"},
        {"yaml.yml", "basic_auth_users: [\n", "line"},
        {"twice.yml", "basic_auth_users:\n  a: " + hash + "\n  a: " + hash + "\n", "twice"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, c.name, c.text);
        QProcess process;
        process.start(exporterPath(), {QStringLiteral("--web.listen-address=127.0.0.1:0"),
                                       QStringLiteral("--web.config.file"), path});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(errors.contains(QLatin1String("web config")) &&
                    errors.contains(QLatin1String(c.says)))
            << errors.toStdString();
    }
}
