#include "clisupport/CliProcess.h"
#include "settings/ConfigurationDocument.h"
#include "support/Ser2Net.h"
#include "support/SimulatedDevice.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

TEST(NolvaneCliTest, PortsTellsWhatAnswersOnEveryPort) {
    SimulatedDevice devices(inverse(2), 9);
    devices.addDevice(10, upright());
    devices.addDevice(11, withFault(sim::Fault::Silent));
    devices.addDevice(12, answering("Acme Pump Firmware 2.0,X"));
    devices.addDevice(13);
    ASSERT_TRUE(devices.isReady());
    // Another program holds COM13.
    QSerialPort otherProgram(devices.directory() + QStringLiteral("/ttyUSB4"));
    ASSERT_TRUE(otherProgram.open(QIODevice::ReadWrite));

    QElapsedTimer timer;
    timer.start();
    const CliRun run = runCli({"--json", "ports"});
    // Every port is asked at once: the silent one's wait is the whole scan's.
    std::printf("ports over five devices, one silent: %lld ms\n",
                static_cast<long long>(timer.elapsed()));
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    ASSERT_EQ(run.jsonLines().size(), 5u) << describe(run);
    const QJsonObject com9 = run.lineOf("COM9");
    EXPECT_EQ(com9["state"].toString(), "nolvane");
    EXPECT_EQ(com9["reply"].toString(), "Nolvane Dispenser Firmware 1.07,HW2");
    EXPECT_EQ(com9["operatingMode"].toInt(), 1);
    EXPECT_EQ(com9["dropMode"].toInt(), 2);
    EXPECT_EQ(com9["path"].toString(), devices.directory() + "/ttyUSB0");
    EXPECT_EQ(run.lineOf("COM10")["dropMode"].toInt(), 0);
    EXPECT_EQ(run.lineOf("COM11")["state"].toString(), "no-answer");
    EXPECT_EQ(run.lineOf("COM12")["state"].toString(), "not-nolvane");
    EXPECT_EQ(run.lineOf("COM13")["state"].toString(), "busy");

    const CliRun text = runCli({"ports"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("COM9  " + devices.directory().toUtf8() +
                                  "/ttyUSB0  Nolvane: Nolvane Dispenser Firmware 1.07,HW2, "
                                  "inverse, interval"))
        << describe(text);
    EXPECT_TRUE(text.out.contains("not a Nolvane (\"Acme Pump Firmware 2.0,X\")"));
}

TEST(NolvaneCliTest, PortsWithoutAnyPortSaysSo) {
    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOLVANE_DEVICE_DIR"), empty.path());
    const CliRun run = runCli({"ports"}, environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty()) << describe(run);
    EXPECT_TRUE(run.err.contains("no serial port found")) << describe(run);
}

TEST(NolvaneCliTest, ShowPrintsTheConfigurationWithSecondsOrAsADocument) {
    SimulatedDevice devices(inverse(2));
    ASSERT_TRUE(devices.isReady());
    devices.sim().setValue("timebase", "0.1");

    const CliRun text = runCli({"--port", "COM9", "show"});
    ASSERT_EQ(text.exitCode, 0) << describe(text);
    EXPECT_TRUE(text.out.contains("Drop mode                             interval\n"))
        << describe(text);
    EXPECT_TRUE(text.out.contains("Lead time                             2 x 0.1 s = 0.2 s\n"));
    EXPECT_TRUE(text.out.contains("Idling time                           13 x 0.1 s = 1.3 s\n"));
    EXPECT_TRUE(text.out.contains("Interval duration                     20 (2.0 s)\n"));

    const CliRun json = runCli({"--port", devices.portPath(), "--json", "show"});
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    const auto parsed = parseConfigurationDocument(json.out);
    ASSERT_TRUE(std::holds_alternative<ConfigurationDocument>(parsed)) << describe(json);
    const ConfigurationDocument& document = std::get<ConfigurationDocument>(parsed);
    EXPECT_EQ(document.device.port, devices.portPath());
    const sim::State state = devices.sim().state();
    EXPECT_EQ(document.settings.dropMode, DropMode::Interval);
    EXPECT_EQ(document.settings.interval, uint32_t(state.interval));
    EXPECT_EQ(document.settings.leadTime, uint32_t(state.leadTime));
    EXPECT_EQ(document.settings.timeBase, 0.1);
}

// The README's example: one device's configuration copied to all others.
TEST(NolvaneCliTest, ExportThenApplyCopiesOneDeviceToAllOthers) {
    SimulatedDevice devices(inverse(2), 9);
    devices.addDevice(10, inverse(1));
    devices.addDevice(25, inverse(1));
    ASSERT_TRUE(devices.isReady());
    sim::Simulator& source = devices.sim();
    source.setValue("leadtime", "4");
    source.setValue("interval", "30 7");
    source.setValue("timebase", "0.1");
    source.setValue("initsystem", "1");
    source.setValue("keymode", "3");
    QTemporaryDir dir;
    const QString lab = dir.filePath(QStringLiteral("lab.json"));

    const CliRun exported = runCli({"--port", "COM9", "export", "-o", lab});
    ASSERT_EQ(exported.exitCode, 0) << describe(exported);
    const CliRun applied = runCli({"--all", "--json", "apply", lab, "--save"});
    ASSERT_EQ(applied.exitCode, 0) << describe(applied);
    ASSERT_EQ(applied.jsonLines().size(), 3u) << describe(applied);
    for (const int com : {9, 10, 25}) {
        SCOPED_TRACE(com);
        sim::Simulator& device = devices.device(com);
        ASSERT_TRUE(device.waitForIdle());
        const sim::State state = device.state();
        EXPECT_EQ(state.dropMode, 2);
        EXPECT_EQ(state.leadTime, 4);
        EXPECT_EQ(state.interval, 30);
        EXPECT_EQ(state.intervalDispense, 7);
        EXPECT_EQ(state.timeBase, 0.1);
        EXPECT_EQ(state.initSystem, 1);
        EXPECT_EQ(state.keyMode, 3);
        EXPECT_EQ(state.saved, static_cast<const sim::DeviceConfig&>(state));
        const QString port = QStringLiteral("COM%1").arg(com);
        EXPECT_EQ(applied.lineOf(port.toLatin1())["result"].toString(), "saved");
    }

    // One file per device, named after its port.
    const CliRun several = runCli(
        {"--port", "COM9,COM10", "export", "-o", dir.filePath(QStringLiteral("{port}.json"))});
    ASSERT_EQ(several.exitCode, 0) << describe(several);
    for (const char* name : {"COM9.json", "COM10.json"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(std::holds_alternative<ConfigurationDocument>(
            parseConfigurationDocument(file.readAll())));
    }
}

TEST(NolvaneCliTest, DryRunPrintsTheCommandsInOrderAndSendsNone) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "manual.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                          "timeBase": 0.1, "initSystem": 1, "keyMode": 2)"));
    const CliRun run = runCli({"--port", "COM9", "apply", path, "--dry-run", "--save"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.out, "\\r!operatingmode 1\\r\n\\r!initsystem 1\\r\n\\r!keymode 2\\r\n"
                       "\\r!dropmode 1\\r\n\\r!dropnr 44\\r\n\\r!timebase 0.100000\\r\n"
                       "\\r!leadtime 3\\r\n\\r!dropctr 0\\r\n\\r?dropctr\\r\n\\r!save\\r\n");
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_TRUE(allQueries(devices.sim().commands()));
}

TEST(NolvaneCliTest, SetChangesSingleValuesAndKeepsTheIdlingTime) {
    SimulatedDevice devices(inverse(2));
    ASSERT_TRUE(devices.isReady());
    const sim::State before = devices.sim().state();
    const CliRun run = runCli({"--port", "COM9", "set", "leadTime=3", "intervalDispense=6"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    ASSERT_TRUE(devices.sim().waitForIdle());
    const sim::State after = devices.sim().state();
    EXPECT_EQ(after.leadTime, 3);
    EXPECT_EQ(after.intervalDispense, 6);
    EXPECT_EQ(after.interval - after.leadTime - after.intervalDispense,
              before.interval - before.leadTime - before.intervalDispense);
    // Sent, not saved.
    EXPECT_EQ(after.saved, before.saved);

    const CliRun total = runCli({"--port", "COM9", "set", "interval=40", "--save"});
    ASSERT_EQ(total.exitCode, 0) << describe(total);
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_EQ(devices.sim().state().interval, 40);
    EXPECT_EQ(devices.sim().state().saved.interval, 40);
}

TEST(NolvaneCliTest, DeviceCommandsActAsTheWindowsButtons) {
    const struct {
        const char* command;
        sim::Options options;
        std::function<void(sim::Simulator&)> prepare;
        std::function<void(const sim::State&, const std::vector<std::string>&)> check;
    } cases[] = {
        {"save", inverse(1), [](sim::Simulator& device) { device.setValue("dropnr", "77"); },
         [](const sim::State& state, const std::vector<std::string>& commands) {
             EXPECT_EQ(state.saved.dropNr, 77);
             EXPECT_TRUE(contains(commands, "!save"));
         }},
        {"start", upright(), [](sim::Simulator& device) { device.setValue("dropnr", "50"); },
         [](const sim::State& state, const std::vector<std::string>& commands) {
             EXPECT_EQ(state.status, 1);
             EXPECT_TRUE(contains(commands, "!drop 50"));
         }},
        {"start", inverse(2), [](sim::Simulator&) {},
         [](const sim::State& state, const std::vector<std::string>&) {
             EXPECT_TRUE(state.intervalRunning);
         }},
        {"stop", inverse(2), [](sim::Simulator& device) { device.setValue("intervalstate", "1"); },
         [](const sim::State& state, const std::vector<std::string>& commands) {
             EXPECT_FALSE(state.intervalRunning);
             EXPECT_TRUE(contains(commands, "!intervalstate 0"));
         }},
        {"stop", upright(), [](sim::Simulator& device) { ASSERT_TRUE(device.pressKey()); },
         [](const sim::State& state, const std::vector<std::string>& commands) {
             EXPECT_EQ(state.status, 0);
             EXPECT_TRUE(contains(commands, "!stop"));
         }},
        {"zero", inverse(1), [](sim::Simulator& device) { device.setValue("dropctr", "55"); },
         [](const sim::State& state, const std::vector<std::string>&) {
             EXPECT_EQ(state.counter, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        SimulatedDevice devices(c.options);
        ASSERT_TRUE(devices.isReady());
        c.prepare(devices.sim());
        const CliRun run = runCli({"--port", "COM9", c.command});
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        c.check(devices.sim().state(), devices.sim().commands());
    }
}

TEST(NolvaneCliTest, FactoryResetOnlyWithYes) {
    SimulatedDevice devices(inverse(2));
    ASSERT_TRUE(devices.isReady());
    devices.sim().setValue("dropnr", "77");

    const CliRun refused = runCli({"--port", "COM9", "factory-reset"});
    EXPECT_EQ(refused.exitCode, 1) << describe(refused);
    EXPECT_TRUE(refused.err.contains("--yes"));
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_TRUE(devices.sim().received().empty());

    const CliRun run = runCli({"--port", "COM9", "factory-reset", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_EQ(devices.sim().state().dropNr, 10);
    EXPECT_TRUE(contains(devices.sim().commands(), "!firmwaredefaults 1"));
}

// The factory reset is reported done only when its read-back shows the
// factory settings on the device that was asked: a device that ignores the
// command, or another dispenser found at the path after the pause, is said
// with what is not so, and exit 3.
TEST(NolvaneCliTest, FactoryResetIsCheckedByItsReadBack) {
    const char* kOtherVersion = "Nolvane Dispenser Firmware 1.07,HW3";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        {
            SCOPED_TRACE("ignored");
            SimulatedDevice devices(inverse(2));
            ASSERT_TRUE(devices.isReady());
            devices.sim().setValue("dropnr", "77");
            devices.sim().ignore("!firmwaredefaults");
            QStringList arguments = {"--port", "COM9", "factory-reset", "--yes"};
            if (json) {
                arguments.prepend("--json");
            }
            const CliRun run = runCli(arguments);
            EXPECT_EQ(run.exitCode, 3) << describe(run);
            EXPECT_TRUE(run.err.contains("COM9: dropNr: factory value 10, found 77"))
                << describe(run);
            EXPECT_TRUE(run.err.contains("COM9: dropMode: factory value 1, found 2"))
                << describe(run);
            EXPECT_TRUE(run.err.contains("COM9: the factory settings were not restored"))
                << describe(run);
            EXPECT_FALSE(run.err.contains("another device")) << describe(run);
            if (json) {
                const QJsonObject line = run.lineOf("COM9");
                EXPECT_EQ(line["result"].toString(), "not-restored") << describe(run);
                EXPECT_EQ(line["exit"].toInt(), 3);
                EXPECT_FALSE(line["otherDevice"].toBool(true));
                const QJsonArray differences = line["differences"].toArray();
                ASSERT_EQ(differences.size(), 2) << describe(run);
                EXPECT_EQ(differences[0].toObject()["field"].toString(), "dropMode");
                EXPECT_EQ(differences[1].toObject()["field"].toString(), "dropNr");
                EXPECT_EQ(differences[1].toObject()["wanted"].toDouble(), 10);
                EXPECT_EQ(differences[1].toObject()["found"].toDouble(), 77);
            }
        }
        {
            SCOPED_TRACE("another device");
            // The first device goes once it has the factory command; another
            // one, holding its factory settings, takes its place during the
            // pause.
            SimulatedDevice devices(inverse(1));
            ASSERT_TRUE(devices.isReady());
            sim::Options otherOptions = answering(kOtherVersion);
            otherOptions.linkPath = devices.portPath().toStdString();
            sim::Simulator other(otherOptions);
            std::thread swap([&] {
                const QDeadlineTimer deadline(10000);
                while (!contains(devices.sim().commands(), "!firmwaredefaults 1") &&
                       !deadline.hasExpired()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                devices.sim().disappear();
                other.start();
            });
            QStringList arguments = {"--port", "COM9", "factory-reset", "--yes"};
            if (json) {
                arguments.prepend("--json");
            }
            const CliRun run = runCli(arguments);
            swap.join();
            ASSERT_TRUE(other.isRunning()) << other.errorText();
            EXPECT_EQ(run.exitCode, 3) << describe(run);
            EXPECT_TRUE(run.err.contains(
                "COM9: another device answers after the factory reset (before: \"Nolvane "
                "Dispenser Firmware 1.07,HW2\", now: \"Nolvane Dispenser Firmware 1.07,HW3\")"))
                << describe(run);
            EXPECT_TRUE(run.err.contains("COM9: the factory settings were not restored"))
                << describe(run);
            if (json) {
                const QJsonObject line = run.lineOf("COM9");
                EXPECT_EQ(line["result"].toString(), "not-restored") << describe(run);
                EXPECT_TRUE(line["otherDevice"].toBool());
                EXPECT_EQ(line["versionAfter"].toString(), kOtherVersion);
                EXPECT_TRUE(line["differences"].toArray().isEmpty());
            }
        }
    }
}

TEST(NolvaneCliTest, WatchPrintsTheStatusOfEveryPollThatChangedIt) {
    SimulatedDevice devices(upright());
    ASSERT_TRUE(devices.isReady());
    devices.sim().setError(20);
    devices.sim().setValue("dropctr", "12");
    const CliRun run = runCli({"--port", "COM9", "--json", "watch", "--count", "3"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    const std::vector<QJsonObject> lines = run.jsonLines();
    ASSERT_GE(lines.size(), 1u) << describe(run);
    const QJsonObject& first = lines.front();
    EXPECT_EQ(first["port"].toString(), "COM9");
    EXPECT_EQ(first["counter"].toInt(), 12);
    EXPECT_EQ(first["dropMode"].toInt(), 0);
    EXPECT_EQ(first["running"].toBool(), false);
    EXPECT_EQ(first["error"].toInt(), 20);
    EXPECT_EQ(first["errorText"].toString(), "Error E20 (Drop sensor is overdriven)");
    EXPECT_FALSE(first["time"].toString().isEmpty());
    ASSERT_TRUE(devices.sim().waitForIdle());
    const std::vector<std::string> commands = devices.sim().commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "?status"), 3);
    // Read only.
    EXPECT_TRUE(allQueries(commands));
}

TEST(NolvaneCliTest, WatchEndsWhenTheDeviceFallsSilentOrIsLost) {
    sim::Options vanishing = inverse(1);
    // The identification and two polls of six queries, then the port goes.
    vanishing.disappearAfterCommands = 13;
    const struct {
        const char* name;
        sim::Options options;
        std::vector<std::string> silenced;
        const char* message;
    } cases[] = {
        {"silent",
         inverse(1),
         {"?status", "?dropctr", "?operatingmode", "?dropmode", "?err", "?dropnr"},
         "COM9: the device stopped answering"},
        {"lost", vanishing, {}, "COM9: port lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice devices(c.options);
        ASSERT_TRUE(devices.isReady());
        for (const std::string& query : c.silenced) {
            devices.sim().silence(query);
        }
        const CliRun run = runCli({"--port", "COM9", "watch"});
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message)) << describe(run);
    }
}

// Each refused before any port is opened: nothing reaches the device.
TEST(NolvaneCliTest, ApplyRefusesAnInvalidDocumentAndSendsNothing) {
    const struct {
        const char* name;
        QByteArray document;
        const char* reason;
    } cases[] = {
        {"not JSON", "{\"format\": ", "line 1"},
        {"other format", R"({"format": "other", "formatVersion": 1, "settings": {}})", "format"},
        {"unknown key",
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 0,
                           "timeBase": 1, "initSystem": 0, "dropCount": 4)"),
         "dropCount"},
        {"drops out of range",
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 0, "leadTime": 0,
                           "timeBase": 1, "initSystem": 0)"),
         "settings.dropNr"},
        {"lead time out of range",
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 601,
                           "timeBase": 1, "initSystem": 0)"),
         "settings.leadTime"},
        {"drop mode of the other device type",
         manualDocument(R"("operatingMode": 1, "dropMode": 0, "dropNr": 4, "initSystem": 0)"),
         "settings.dropMode"},
        {"interval other than its parts",
         manualDocument(R"("operatingMode": 1, "dropMode": 2, "leadTime": 2,
                           "intervalDispense": 5, "idleTime": 13, "interval": 21,
                           "timeBase": 1, "initSystem": 0)"),
         "settings."},
        {"time base neither 1.0 nor 0.1",
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 0,
                           "timeBase": 0.5, "initSystem": 0)"),
         "settings.timeBase"},
        {"key mode out of range",
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 0,
                           "timeBase": 1, "initSystem": 0, "keyMode": 4)"),
         "settings.keyMode"},
    };
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, "bad.json", c.document);
        const CliRun run = runCli({"--port", "COM9", "apply", path, "--save"});
        EXPECT_EQ(run.exitCode, 4) << describe(run);
        EXPECT_TRUE(run.err.contains("invalid configuration document")) << describe(run);
        EXPECT_TRUE(run.err.contains(c.reason)) << describe(run);
        EXPECT_TRUE(run.out.isEmpty());
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_TRUE(devices.sim().received().empty()) << devices.sim().received();
    }
    const CliRun missing = runCli({"--port", "COM9", "apply", dir.filePath("none.json")});
    EXPECT_EQ(missing.exitCode, 4) << describe(missing);
    EXPECT_TRUE(devices.sim().received().empty());
}

// What only the device can judge is judged after the connection's
// identification and read-back; nothing but those queries reaches it.
TEST(NolvaneCliTest, ApplyRefusesWhatDoesNotFitTheDeviceAfterReadingIt) {
    const struct {
        const char* name;
        sim::Options options;
        QByteArray document;
        std::vector<const char*> arguments;
        const char* reason;
    } cases[] = {
        {"the other device type",
         upright(),
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 0,
                           "timeBase": 1, "initSystem": 0)"),
         {},
         "give --change-type"},
        {"a key mode for firmware without key modes",
         answering("Nolvane Dispenser Firmware 1.06,HW2"),
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 0,
                           "timeBase": 1, "initSystem": 0, "keyMode": 2)"),
         {},
         "firmware 1.06 has no key modes"},
        {"the other device type in a dry run",
         upright(),
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 0,
                           "timeBase": 1, "initSystem": 0)"),
         {"--dry-run"},
         "give --change-type"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice devices(c.options);
        ASSERT_TRUE(devices.isReady());
        // The connection's own queries, as show sends them.
        ASSERT_EQ(runCli({"--port", "COM9", "show"}).exitCode, 0);
        ASSERT_TRUE(devices.sim().waitForIdle());
        const std::vector<std::string> connection = devices.sim().commands();
        ASSERT_TRUE(allQueries(connection));
        devices.sim().clearReceived();

        const QString path = writeFile(dir, "doc.json", c.document);
        QStringList arguments{"--port", "COM9", "apply", path, "--save"};
        for (const char* argument : c.arguments) {
            arguments << argument;
        }
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 4) << describe(run);
        EXPECT_TRUE(run.err.contains(c.reason)) << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_EQ(devices.sim().commands(), connection);
    }
}

TEST(NolvaneCliTest, ChangeTypeLetsADocumentChangeTheDeviceType) {
    SimulatedDevice devices(upright());
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "inverse.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 4, "leadTime": 0,
                          "timeBase": 1, "initSystem": 0)"));
    const CliRun run = runCli({"--port", "COM9", "apply", path, "--change-type"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_EQ(devices.sim().state().operatingMode, 1);
    EXPECT_EQ(devices.sim().state().dropMode, 1);
}

// The device answers the read-back with a value other than the one sent.
TEST(NolvaneCliTest, ApplyThatTheDeviceDidNotTakeNamesTheFieldAndDoesNotSave) {
    const struct {
        const char* query;
        const char* reply;
        const char* difference;
    } cases[] = {
        {"?dropnr", "10", "COM9: dropNr: wanted 44, found 10"},
        {"?leadtime", "9", "COM9: leadTime: wanted 3, found 9"},
        {"?timebase", "1.0", "COM9: timeBase: wanted 0.1, found 1"},
    };
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "manual.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                          "timeBase": 0.1, "initSystem": 0)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        devices.sim().setReply(c.query, c.reply);
        const CliRun run = runCli({"--port", "COM9", "--json", "apply", path, "--save"});
        EXPECT_EQ(run.exitCode, 3) << describe(run);
        EXPECT_TRUE(run.err.contains(c.difference)) << describe(run);
        EXPECT_EQ(run.lineOf("COM9")["result"].toString(), "not-taken");
        EXPECT_EQ(run.lineOf("COM9")["differences"].toArray().size(), 1);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_FALSE(contains(devices.sim().commands(), "!save"));
    }
}

TEST(NolvaneCliTest, AllSkipsPortsWithoutANolvaneAndEachDeviceGetsItsResult) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10, upright());
    devices.addDevice(11, withFault(sim::Fault::Silent));
    devices.addDevice(12, answering("Acme Pump Firmware 2.0,X"));
    ASSERT_TRUE(devices.isReady());
    devices.sim().setValue("dropctr", "5");
    devices.device(10).setValue("dropctr", "6");

    const CliRun all = runCli({"--all", "--json", "zero"});
    ASSERT_EQ(all.exitCode, 0) << describe(all);
    // The silent port of the table is named, without failing the run; the
    // port where another device answered is no dispenser's.
    ASSERT_EQ(all.jsonLines().size(), 3u) << describe(all);
    EXPECT_EQ(all.lineOf("COM11")["result"].toString(), "skipped");
    EXPECT_EQ(all.lineOf("COM11")["exit"].toInt(), 0);
    EXPECT_EQ(all.lineOf("COM9")["result"].toString(), "zeroed");
    EXPECT_EQ(all.lineOf("COM10")["result"].toString(), "zeroed");
    for (const int com : {9, 10}) {
        ASSERT_TRUE(devices.device(com).waitForIdle());
        EXPECT_EQ(devices.device(com).state().counter, 0) << com;
    }
    // The others were only asked who they are.
    for (const int com : {11, 12}) {
        ASSERT_TRUE(devices.device(com).waitForIdle());
        EXPECT_EQ(devices.device(com).commands(), std::vector<std::string>{"?version"}) << com;
    }

    // Named, they fail; the worst outcome is the program's.
    const CliRun named = runCli({"--port", "COM9,COM11", "--port", "COM12", "--json", "save"});
    EXPECT_EQ(named.exitCode, 2) << describe(named);
    EXPECT_EQ(named.lineOf("COM9")["exit"].toInt(), 0);
    EXPECT_EQ(named.lineOf("COM11")["exit"].toInt(), 2);
    EXPECT_EQ(named.lineOf("COM12")["exit"].toInt(), 2);
    EXPECT_TRUE(named.err.contains("COM11: no answer")) << describe(named);
    EXPECT_TRUE(named.err.contains("COM12: not a Nolvane (answered \"Acme Pump Firmware 2.0,X\")"));
}

TEST(NolvaneCliTest, TraceRecordsTheBytesOfEveryDevice) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10, upright());
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString tracePath = dir.filePath(QStringLiteral("trace.txt"));
    const CliRun run = runCli({"--port", "COM9,COM10", "--trace", tracePath, "zero"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    QFile trace(tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    for (const char* port : {"/ttyUSB0", "/ttyUSB1"}) {
        EXPECT_TRUE(text.contains(QByteArray(port) + " TX \"\\r?version\\r\"\n")) << text.data();
        EXPECT_TRUE(
            text.contains(QByteArray(port) + " RX \"Nolvane Dispenser Firmware 1.07,HW2\\r\"\n"));
        EXPECT_TRUE(text.contains(QByteArray(port) + " TX \"\\r!dropctr 0\\r\"\n"));
    }
}

TEST(NolvaneCliTest, UsageErrorsEndWithStatusOneAndTouchNoDevice) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{}, "Usage: nolvane-cli"},
        {{"--port", "COM9", "dance"}, "dance: unknown command"},
        {{"--port", "COM9", "show", "--fast"}, "--fast: unknown option"},
        {{"show"}, "name a port with --port"},
        {{"--port", "COM9", "--all", "show"}, "exclude each other"},
        {{"--port", "COM41", "show"}, "COM41: not a port"},
        {{"--port", "ttyUSB0", "show"}, "ttyUSB0: not a port"},
        {{"--port", "COM9", "set", "dropNr"}, "dropNr: expected KEY=VALUE"},
        {{"--port", "COM9", "set", "drops=4"}, "drops: no such setting"},
        {{"--port", "COM9", "set", "dropNr=many"}, "expected KEY=VALUE with a number"},
        // A key given twice, as a document may not give it.
        {{"--port", "COM9", "set", "leadTime=3", "leadTime=4"}, "leadTime=4: leadTime given twice"},
        {{"--port", "COM9", "set", "idleTime=3", "dropNr=2", "idleTime=3"},
         "idleTime=3: idleTime given twice"},
        {{"--port", "COM9", "watch", "--count", "0"}, "--count needs"},
        {{"--port", "COM9", "show", "--save"}, "--save: unexpected argument"},
        {{"--port", "COM9,COM10", "export", "-o", "lab.json"}, "must contain {port}"},
        {{"--port", "COM9", "apply"}, "exactly one document"},
        {{"--port", "COM9", "ports"}, "--port: unexpected argument"},
        {{"--port"}, "--port needs a value"},
        // Spellings that the program never took, though other parsers do.
        {{"--port", "COM9", "--", "show"}, "--: unknown option"},
        {{"-port", "COM9", "show"}, "-port: unknown option"},
        {{"--port", "COM9", "export", "--o", "lab.json"}, "--o: unknown option"},
        {{"--port", "COM9", "export", "-olab.json"}, "-olab.json: unknown option"},
        {{"--port", "COM9", "export", "-o=lab.json"}, "-o=lab.json: unknown option"},
        {{"--port", "COM9", "--json=1", "show"}, "--json=1: unknown option"},
        {{"-hx"}, "-hx: unknown option"},
        // A switch takes no value, even joined by "=".
        {{"--help=1"}, "--help=1: unknown option"},
        {{"--port=COM9", "--all=yes", "show"}, "--all=yes: unknown option"},
        // The first wrong argument is the one refused, even before --help;
        // an option's value is taken whatever it looks like.
        {{"dance", "--fast"}, "dance: unknown command"},
        {{"--fast", "dance"}, "--fast: unknown option"},
        {{"--help", "--port", "bogus"}, "bogus: not a port"},
        {{"--port", "--help"}, "--help: not a port"},
        {{"--help", "watch", "--count", "0"}, "--count needs"},
        // What the operator typed is echoed with its controls escaped, as a
        // document's keys are: a pasted ESC sequence must not reach the
        // terminal.
        {{"--port", "COM9", "set", "lead\x1b]0;x\aTime=3"}, "lead\\x1b]0;x\\x07Time: no such"},
        {{"--port", "COM9", "dance\x1b[31m"}, "dance\\x1b[31m: unknown command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message)) << describe(run);
        EXPECT_FALSE(run.err.contains('\x1b')) << describe(run);
        EXPECT_TRUE(run.out.isEmpty());
    }
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_TRUE(devices.sim().received().empty());
}

TEST(NolvaneCliTest, EveryCommandHasHelpInEnglishAndGerman) {
    QProcessEnvironment german = QProcessEnvironment::systemEnvironment();
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    for (const char* command : {"ports", "show", "export", "apply", "set", "save", "start", "stop",
                                "zero", "factory-reset", "watch"}) {
        SCOPED_TRACE(command);
        const CliRun english = runCli({command, "--help"});
        EXPECT_EQ(english.exitCode, 0);
        EXPECT_TRUE(english.out.startsWith("Usage: nolvane-cli")) << describe(english);
        EXPECT_TRUE(english.out.contains(command));
        const CliRun inGerman = runCli({"--help", command}, german);
        EXPECT_EQ(inGerman.exitCode, 0);
        EXPECT_TRUE(inGerman.out.startsWith("Aufruf: nolvane-cli")) << describe(inGerman);
    }
    const CliRun main = runCli({"--help"});
    EXPECT_EQ(main.exitCode, 0);
    EXPECT_TRUE(main.out.contains("factory-reset"));
}

// A device behind ser2net, raw and RFC 2217, is shown and configured through
// --port tcp:// or rfc2217:// with the same exchanges as on a local port.
TEST(NolvaneCliTest, NetworkPortsWorkAsLocalPorts) {
    for (const Ser2Net::Mode mode : {Ser2Net::Mode::RawTcp, Ser2Net::Mode::Rfc2217}) {
        const bool rfc2217 = mode == Ser2Net::Mode::Rfc2217;
        SCOPED_TRACE(rfc2217 ? "rfc2217" : "tcp");
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        const CliRun local = runCli({"--port", "COM9", "show"});
        ASSERT_EQ(local.exitCode, 0) << describe(local);
        ASSERT_TRUE(devices.sim().waitForIdle());
        const std::vector<std::string> localCommands = devices.sim().commands();
        devices.sim().clearReceived();

        Ser2Net server;
        ASSERT_TRUE(server.start(QString::fromStdString(devices.sim().slavePath()), mode));
        const QString target = server.target().text();
        const CliRun shown = runCli({"--port", target, "show"});
        ASSERT_EQ(shown.exitCode, 0) << describe(shown) << server.output().toStdString();
        // The same report but for the port's name in its first line.
        const qsizetype firstLineEnd = shown.out.indexOf('\n');
        EXPECT_TRUE(shown.out.left(firstLineEnd).endsWith(target.toUtf8())) << describe(shown);
        EXPECT_EQ(shown.out.mid(firstLineEnd), local.out.mid(local.out.indexOf('\n')));
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_EQ(devices.sim().commands(), localCommands);

        // A COM number that the ports file maps leads there, as in the window.
        QTemporaryDir dir;
        QProcessEnvironment mapped = QProcessEnvironment::systemEnvironment();
        mapped.insert(QStringLiteral("NOLVANE_PORTS"),
                      writeFile(dir, "ports.conf", "COM5 = " + target.toUtf8() + "\n"));
        const CliRun viaCom5 = runCli({"--port", "COM5", "show"}, mapped);
        ASSERT_EQ(viaCom5.exitCode, 0) << describe(viaCom5);
        EXPECT_EQ(viaCom5.out.mid(viaCom5.out.indexOf('\n')), shown.out.mid(firstLineEnd));

        const QString path = writeFile(
            dir, "manual.json", manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 44,
                              "leadTime": 3, "timeBase": 0.1, "initSystem": 1, "keyMode": 2)"));
        const CliRun applied = runCli({"--port", target, "--json", "apply", path, "--save"});
        ASSERT_EQ(applied.exitCode, 0) << describe(applied);
        EXPECT_EQ(applied.lineOf(target.toLatin1())["result"].toString(), "saved")
            << describe(applied);
        ASSERT_TRUE(devices.sim().waitForIdle());
        const sim::State state = devices.sim().state();
        EXPECT_EQ(state.dropNr, 44);
        EXPECT_EQ(state.leadTime, 3);
        EXPECT_EQ(state.saved, static_cast<const sim::DeviceConfig&>(state));
    }
}

// A network port that refuses or never answers fails the command with the
// reason, within the connect bound (printed); a malformed one is a usage
// error before anything is opened.
TEST(NolvaneCliTest, UnusableNetworkPortSaysWhy) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refusing = QStringLiteral("tcp://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString mute = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
    const struct {
        const char* what;
        QString port;
        int exitCode;
        QString message;
    } cases[] = {
        {"nothing listens", refusing, 2, refusing + QStringLiteral(": port not opened: ")},
        {"no answer to the line settings", mute, 2, mute + QStringLiteral(": port not opened: ")},
        {"no port number", QStringLiteral("tcp://127.0.0.1"), 1,
         QStringLiteral("tcp://127.0.0.1: not a port")},
        {"unknown scheme", QStringLiteral("udp://127.0.0.1:4001"), 1,
         QStringLiteral("udp://127.0.0.1:4001: not a port")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        const CliRun run = runCli({"--port", c.port, "show"});
        std::printf("[ figures  ] %s: ended after %lld ms\n", c.what,
                    static_cast<long long>(clock.elapsed()));
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message.toUtf8())) << describe(run);
        EXPECT_TRUE(run.out.isEmpty()) << describe(run);
    }
}
