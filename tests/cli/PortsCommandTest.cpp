#include "clisupport/CliProcess.h"
#include "support/Ser2Net.h"

#include <QJsonObject>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <string_view>

// `ports` and `--all` follow the ports file as `--port COMn` and the window
// do: a mapped number is surveyed at its target (a network port too, instead
// of the table's device for that number), a number that a bad line claims is
// listed with that line, and `--all` reaches the Nolvane behind the network.
TEST(PortsCommandTest, PortsAndAllFollowThePortsFile) {
    SimulatedDevice devices(inverse(2), 9);
    // COM11's device in the table; the ports file sends COM11 to ser2net in
    // front of another device instead.
    devices.addDevice(11, answering("Acme Pump Firmware 2.0,X"));
    sim::Simulator& behindNetwork = devices.addDevice(12, upright());
    ASSERT_TRUE(devices.isReady());
    Ser2Net server;
    ASSERT_TRUE(
        server.start(QString::fromStdString(behindNetwork.slavePath()), Ser2Net::Mode::RawTcp));
    const QString network = server.target().text();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refusing = QStringLiteral("tcp://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ports =
        writeFile(dir, "lab.conf",
                  "COM11 = " + network.toUtf8() +
                      "\n"
                      "COM3 = " +
                      refusing.toUtf8() +
                      "\n"
                      "COM12 = tcp://127.0.0.1:40O1\n"
                      "COM20 = " +
                      QByteArray::fromStdString(devices.sim().slavePath()) + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOLVANE_PORTS"), ports);

    const CliRun run = runCli({"--json", "ports"}, environment);
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const struct {
        const char* port;
        QString path;
        const char* state;
        const char* reason; // part of the reason, for a port not opened
    } expected[] = {
        {"COM3", refusing, "not-opened", ""},
        {"COM9", devices.portPath(), "nolvane", nullptr},
        {"COM11", network, "nolvane", nullptr},
        {"COM12", ports, "not-opened", ", line 3: the port is not a number"},
        // COM9's device by its real path: asked once, shown under both numbers.
        {"COM20", QString::fromStdString(devices.sim().slavePath()), "nolvane", nullptr},
    };
    ASSERT_EQ(run.jsonLines().size(), std::size(expected)) << describe(run);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.port);
        const QJsonObject line = run.jsonLines()[i];
        EXPECT_EQ(line["port"].toString(), QLatin1String(e.port));
        EXPECT_EQ(line["path"].toString(), e.path);
        EXPECT_EQ(line["state"].toString(), QLatin1String(e.state));
        if (e.reason != nullptr) {
            EXPECT_TRUE(line["reason"].toString().contains(QLatin1String(e.reason)))
                << describe(run);
        }
    }
    EXPECT_EQ(run.lineOf("COM11")["operatingMode"].toInt(), 0);

    EXPECT_EQ(run.lineOf("COM20")["dropMode"].toInt(), 2);

    // --all takes the Nolvanes the survey found, the network one among them,
    // and COM9's device once.
    devices.sim().clearReceived();
    const CliRun all = runCli({"--json", "--all", "save"}, environment);
    // COM3's server refuses and COM12's line cannot be used: the lab
    // declared dispensers there that the run could not check.
    EXPECT_EQ(all.exitCode, 2) << describe(all);
    ASSERT_EQ(all.jsonLines().size(), 4u) << describe(all);
    EXPECT_EQ(all.lineOf("COM3")["result"].toString(), "skipped");
    EXPECT_EQ(all.lineOf("COM12")["result"].toString(), "skipped");
    EXPECT_FALSE(all.lineOf("COM9").isEmpty());
    EXPECT_FALSE(all.lineOf("COM11").isEmpty()) << describe(all);
    ASSERT_TRUE(devices.sim().waitForIdle());
    const std::vector<std::string> commands = devices.sim().commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("!save")), 1);
    EXPECT_TRUE(devices.device(11).commands().empty());
}

// --all names every port it leaves out where a dispenser may be, with the
// reason `ports` gives: a port the ports file names that cannot be checked
// (silent, not a Nolvane, its line unusable, its server busy) and a held
// port fail the run with 2; a silent port of the device table that the file
// does not name is named without failing it.
TEST(PortsCommandTest, AllNamesWhatItLeftOutAndFailsForWhatItCouldNotCheck) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10);
    devices.addDevice(11, withFault(sim::Fault::Silent));
    ASSERT_TRUE(devices.isReady());
    // Devices that only the ports file leads to.
    sim::Simulator declaredSilent(withFault(sim::Fault::Silent));
    sim::Simulator other(answering("Acme Pump Firmware 2.0,X"));
    sim::Simulator behindNetwork;
    for (sim::Simulator* device : {&declaredSilent, &other, &behindNetwork}) {
        ASSERT_TRUE(device->start()) << device->errorText();
    }
    // Another program holds COM10; another client holds the network port.
    QSerialPort otherProgram(devices.directory() + QStringLiteral("/ttyUSB1"));
    ASSERT_TRUE(otherProgram.open(QIODevice::ReadWrite));
    Ser2Net server;
    ASSERT_TRUE(
        server.start(QString::fromStdString(behindNetwork.slavePath()), Ser2Net::Mode::RawTcp));
    QTcpSocket otherClient;
    otherClient.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(otherClient.waitForConnected(5000));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ports =
        writeFile(dir, "lab.conf",
                  "COM5 = " + server.target().text().toUtf8() + "\nCOM6 = tcp://127.0.0.1:40O1\n" +
                      "COM12 = " + QByteArray::fromStdString(declaredSilent.slavePath()) + "\n" +
                      "COM13 = " + QByteArray::fromStdString(other.slavePath()) + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOLVANE_PORTS"), ports);

    const struct {
        const char* port;
        const char* state;
        int exit;
        const char* reason;
    } skipped[] = {
        {"COM5", "busy", 2, "busy (the server says \"Port already in use\")"},
        {"COM6", "not-opened", 2, ", line 2: the port is not a number from 1 to 65535"},
        {"COM10", "busy", 2, "busy (held by "},
        {"COM11", "no-answer", 0, "no answer"},
        {"COM12", "no-answer", 2, "no answer"},
        {"COM13", "not-nolvane", 2, "not a Nolvane (\"Acme Pump Firmware 2.0,X\")"},
    };
    const CliRun json = runCli({"--json", "--all", "save"}, environment);
    EXPECT_EQ(json.exitCode, 2) << describe(json);
    EXPECT_EQ(json.lineOf("COM9")["result"].toString(), "saved") << describe(json);
    EXPECT_EQ(json.jsonLines().size(), std::size(skipped) + 1) << describe(json);
    const CliRun text = runCli({"--all", "save"}, environment);
    EXPECT_EQ(text.exitCode, 2) << describe(text);
    const CliRun listed = runCli({"ports"}, environment);
    EXPECT_EQ(listed.exitCode, 0) << describe(listed);
    // The server's busy notice is the reason, never a device's reply, in
    // --all and in ports alike, whether it came before the query or in place
    // of its answer; the order is the network's, hence a few runs.
    EXPECT_FALSE(json.lineOf("COM5").contains(QStringLiteral("reply"))) << describe(json);
    for (int run = 0; run < 4; ++run) {
        const CliRun surveyed = runCli({"--json", "ports"}, environment);
        EXPECT_EQ(surveyed.lineOf("COM5")["state"].toString(), "busy") << describe(surveyed);
        EXPECT_FALSE(surveyed.lineOf("COM5").contains(QStringLiteral("reply")))
            << describe(surveyed);
    }
    for (const auto& s : skipped) {
        SCOPED_TRACE(s.port);
        const QJsonObject line = json.lineOf(s.port);
        EXPECT_EQ(line["result"].toString(), "skipped") << describe(json);
        EXPECT_EQ(line["state"].toString(), QLatin1String(s.state));
        EXPECT_EQ(line["exit"].toInt(), s.exit);
        EXPECT_TRUE(line["message"].toString().contains(QLatin1String(s.reason))) << describe(json);
        EXPECT_TRUE(text.err.contains(QByteArray(s.port) + ": skipped: ")) << describe(text);
        // `ports` gives the same reason on the port's line.
        const qsizetype at = listed.out.indexOf(QByteArray(s.port).leftJustified(6));
        ASSERT_GE(at, 0) << describe(listed);
        const QByteArray portLine = listed.out.mid(at, listed.out.indexOf('\n', at) - at);
        if (std::string_view(s.state) != "not-opened") {
            EXPECT_TRUE(portLine.contains(s.reason)) << portLine.toStdString();
        }
    }
    // The unusable line stands where the device would, not the file's path.
    EXPECT_TRUE(
        listed.out.contains("COM6  ports file " + ports.toUtf8() +
                            ", line 2: the port is not a number from 1 to 65535  not opened\n"))
        << describe(listed);
    // The network port named directly is busy too, not a device that
    // answered "Port already in use".
    const CliRun direct = runCli({"--port", server.target().text(), "show"}, environment);
    EXPECT_EQ(direct.exitCode, 2) << describe(direct);
    EXPECT_TRUE(direct.err.contains(": busy: the server says \"Port already in use\""))
        << describe(direct);

    // With every dispenser free and no ports file, only the silent port of
    // the table is left out: named, and the run succeeds.
    otherProgram.close();
    otherClient.abort();
    const CliRun table = runCli({"--all", "save"});
    EXPECT_EQ(table.exitCode, 0) << describe(table);
    EXPECT_TRUE(table.err.contains("COM11: skipped: no answer\n")) << describe(table);
    EXPECT_TRUE(table.out.contains("COM10: saved")) << describe(table);
}
