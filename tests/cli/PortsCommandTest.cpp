#include "clisupport/CliProcess.h"
#include "support/Ser2Net.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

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
    EXPECT_EQ(all.exitCode, 0) << describe(all);
    ASSERT_EQ(all.jsonLines().size(), 2u) << describe(all);
    EXPECT_FALSE(all.lineOf("COM9").isEmpty());
    EXPECT_FALSE(all.lineOf("COM11").isEmpty()) << describe(all);
    ASSERT_TRUE(devices.sim().waitForIdle());
    const std::vector<std::string> commands = devices.sim().commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("!save")), 1);
    EXPECT_TRUE(devices.device(11).commands().empty());
}
