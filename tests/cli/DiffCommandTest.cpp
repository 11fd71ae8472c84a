#include "clisupport/CliProcess.h"
#include "serial/SerialLink.h"
#include "support/HeldDevice.h"
#include "support/SimulatedDevice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The simulator's factory values for an inverse device in manual mode.
constexpr char kManualHeld[] = R"("operatingMode": 1, "dropMode": 1, "dropNr": 10, "leadTime": 2,
                                  "timeBase": 1, "initSystem": 0, "keyMode": 1)";
constexpr char kManualKeyMode3[] = R"("operatingMode": 1, "dropMode": 1, "dropNr": 10,
                                      "leadTime": 2, "timeBase": 1, "initSystem": 0,
                                      "keyMode": 3)";
constexpr char kIntervalHeld[] = R"("operatingMode": 1, "dropMode": 2, "leadTime": 2,
                                    "intervalDispense": 5, "interval": 20, "timeBase": 1,
                                    "initSystem": 0)";
// The settings an upright device does not use are neither sent nor compared.
constexpr char kUprightHeld[] = R"("operatingMode": 0, "dropMode": 0, "dropNr": 10,
                                   "leadTime": 9, "timeBase": 0.1, "initSystem": 0)";

// "dropNr 10 40" for each difference of a device's JSON line.
std::vector<std::string> differencesOf(const QJsonObject& line) {
    std::vector<std::string> list;
    for (const QJsonValue& value : line[QStringLiteral("differences")].toArray()) {
        const QJsonObject difference = value.toObject();
        list.push_back((difference[QStringLiteral("field")].toString() + QLatin1Char(' ') +
                        QString::number(difference[QStringLiteral("document")].toDouble()) +
                        QLatin1Char(' ') +
                        QString::number(difference[QStringLiteral("device")].toDouble()))
                           .toStdString());
    }
    return list;
}

} // namespace

// The same document compared with one device as text and as JSON; both runs
// send the device queries only.
TEST(DiffCommandTest, ComparesTheFieldsATransferWouldSend) {
    const struct {
        const char* name;
        sim::Options options;
        std::vector<std::pair<const char*, const char*>> deviceValues;
        const char* document;
        int exit;
        std::vector<std::string> differences;
        std::vector<const char*> lines;
    } cases[] = {
        {"manual, held", inverse(1), {}, kManualHeld, 0, {}, {"COM9: holds the document"}},
        {"manual, drops and lead time differ",
         inverse(1),
         {{"dropnr", "40"}, {"leadtime", "9"}},
         kManualHeld,
         3,
         {"dropNr 10 40", "leadTime 2 9"},
         {"COM9: dropNr: document 10, device 40", "COM9: leadTime: document 2, device 9",
          "COM9: does not hold the document"}},
        {"manual, time base differs",
         inverse(1),
         {{"timebase", "0.1"}},
         kManualHeld,
         3,
         {"timeBase 1 0.1"},
         {"COM9: timeBase: document 1, device 0.1"}},
        {"manual, only the unused interval differs",
         inverse(1),
         {{"interval", "40 9"}},
         kManualHeld,
         0,
         {},
         {"COM9: holds the document"}},
        {"manual, the device is in interval mode",
         inverse(2),
         {},
         kManualHeld,
         3,
         {"dropMode 1 2"},
         {"COM9: dropMode: document 1, device 2"}},
        {"interval, total differs",
         inverse(2),
         {{"interval", "21 5"}},
         kIntervalHeld,
         3,
         {"interval 20 21"},
         {"COM9: interval: document 20, device 21"}},
        {"key mode on firmware 1.07",
         inverse(1),
         {},
         kManualKeyMode3,
         3,
         {"keyMode 3 1"},
         {"COM9: keyMode: document 3, device 1"}},
        // Firmware without key modes holds key mode 0 only, as apply takes it.
        {"key mode on firmware 1.06, which has none",
         answering("Nolvane Dispenser Firmware 1.06,HW2"),
         {},
         kManualKeyMode3,
         3,
         {"keyMode 3 0"},
         {"COM9: keyMode: document 3, device 0", "COM9: does not hold the document"}},
        {"upright, held", upright(), {}, kUprightHeld, 0, {}, {"COM9: holds the document"}},
        {"upright document, inverse device",
         inverse(1),
         {},
         kUprightHeld,
         3,
         {"operatingMode 0 1"},
         {"COM9: operatingMode: document 0, device 1"}},
        {"inverse document, upright device",
         upright(),
         {},
         kManualHeld,
         3,
         {"operatingMode 1 0", "dropMode 1 0"},
         {"COM9: operatingMode: document 1, device 0", "COM9: dropMode: document 1, device 0"}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice devices(c.options);
        ASSERT_TRUE(devices.isReady());
        for (const auto& [keyword, value] : c.deviceValues) {
            ASSERT_TRUE(devices.sim().setValue(keyword, value));
        }
        const QString path = writeFile(dir, "lab.json", manualDocument(c.document));

        const CliRun run = runCli({"--port", "COM9", "diff", path});
        EXPECT_EQ(run.exitCode, c.exit) << describe(run);
        for (const char* line : c.lines) {
            EXPECT_TRUE(run.out.contains(QByteArray(line) + '\n')) << line << '\n' << describe(run);
        }

        const CliRun json = runCli({"--port", "COM9", "--json", "diff", path});
        EXPECT_EQ(json.exitCode, c.exit) << describe(json);
        ASSERT_EQ(json.jsonLines().size(), 1u) << describe(json);
        const QJsonObject line = json.lineOf("COM9");
        EXPECT_EQ(line["result"].toString(), c.exit == 0 ? "same" : "differs");
        EXPECT_EQ(line["exit"].toInt(), c.exit);
        EXPECT_TRUE(line["differences"].isArray());
        EXPECT_EQ(differencesOf(line), c.differences);

        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_TRUE(allQueries(devices.sim().commands())) << devices.sim().received();
    }
}

// diff and apply judge a key mode that the firmware lacks by one rule: what
// diff finds held, apply takes without sending a key mode, and what apply
// refuses (exit 4, nothing sent), diff finds not held.
TEST(DiffCommandTest, DiffAndApplyAgreeOnAKeyModeTheFirmwareLacks) {
    const struct {
        const char* firmware;
        int keyMode;
        int diffExit;
        int applyExit;
    } cases[] = {
        {"Nolvane Dispenser Firmware 1.05,HW2", 0, 0, 0},
        {"Nolvane Dispenser Firmware 1.05,HW2", 1, 3, 4},
        {"Nolvane Dispenser Firmware 1.06,HW2", 3, 3, 4},
        {"Nolvane Dispenser Firmware 1.07,HW2", 3, 3, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + ", keyMode " + std::to_string(c.keyMode));
        SimulatedDevice devices(answering(c.firmware));
        ASSERT_TRUE(devices.isReady());
        const QByteArray settings = QByteArray(R"("operatingMode": 1, "dropMode": 1, "dropNr": 10,
                                                  "leadTime": 2, "timeBase": 1, "initSystem": 0,
                                                  "keyMode": )") +
                                    QByteArray::number(c.keyMode);
        const QString path = writeFile(dir, "lab.json", manualDocument(settings.constData()));

        const CliRun diff = runCli({"--port", "COM9", "diff", path});
        EXPECT_EQ(diff.exitCode, c.diffExit) << describe(diff);
        const CliRun apply = runCli({"--port", "COM9", "apply", path});
        EXPECT_EQ(apply.exitCode, c.applyExit) << describe(apply);
        ASSERT_TRUE(devices.sim().waitForIdle());
        if (c.applyExit == 4) {
            EXPECT_TRUE(allQueries(devices.sim().commands())) << devices.sim().received();
        }
        const bool keyModeSent =
            contains(devices.sim().commands(), "!keymode " + std::to_string(c.keyMode));
        EXPECT_EQ(keyModeSent, c.applyExit == 0 && std::string(c.firmware).ends_with("1.07,HW2"));
    }
}

TEST(DiffCommandTest, AllComparesEveryDeviceAndEndsWithTheWorst) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10, inverse(1));
    devices.addDevice(25, inverse(1));
    ASSERT_TRUE(devices.isReady());
    ASSERT_TRUE(devices.device(10).setValue("dropnr", "11"));
    QTemporaryDir dir;
    const QString path = writeFile(dir, "lab.json", manualDocument(kManualHeld));

    const CliRun json = runCli({"--all", "--json", "diff", path});
    EXPECT_EQ(json.exitCode, 3) << describe(json);
    EXPECT_EQ(json.jsonLines().size(), 3u) << describe(json);
    EXPECT_EQ(json.lineOf("COM9")["result"].toString(), "same");
    EXPECT_EQ(json.lineOf("COM25")["result"].toString(), "same");
    EXPECT_EQ(json.lineOf("COM10")["result"].toString(), "differs");
    EXPECT_EQ(differencesOf(json.lineOf("COM10")), std::vector<std::string>{"dropNr 10 11"});

    const CliRun text = runCli({"--all", "diff", path});
    EXPECT_EQ(text.exitCode, 3) << describe(text);
    for (const char* line : {"COM9: holds the document\n", "COM25: holds the document\n",
                             "COM10: dropNr: document 10, device 11\n"}) {
        EXPECT_TRUE(text.out.contains(line)) << line << '\n' << describe(text);
    }

    // Once the device holds the document again, every device does.
    ASSERT_TRUE(devices.device(10).setValue("dropnr", "10"));
    const CliRun same = runCli({"--all", "diff", path});
    EXPECT_EQ(same.exitCode, 0) << describe(same);
    for (const int com : {9, 10, 25}) {
        ASSERT_TRUE(devices.device(com).waitForIdle());
        EXPECT_TRUE(allQueries(devices.device(com).commands())) << com;
    }
}

// A device that another open holds for a moment, as a scrape of the exporter
// holds it, is waited for by the survey of --all and by the comparison, not
// skipped as busy; one held throughout is skipped and fails the run.
TEST(DiffCommandTest, AllWaitsForADeviceHeldForAMoment) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10, inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString path = writeFile(dir, "lab.json", manualDocument(kManualHeld));
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "held for 500 ms" : "held throughout");
        CliRun run;
        {
            const HeldDevice holder([](SerialLink& link) { return serialOpen(link, 10); }, 500,
                                    released);
            ASSERT_TRUE(holder.held());
            run = runCli({"--all", "diff", path});
        }
        if (released) {
            EXPECT_EQ(run.exitCode, 0) << describe(run);
            EXPECT_TRUE(run.out.contains("COM10: holds the document\n")) << describe(run);
        } else {
            EXPECT_EQ(run.exitCode, 2) << describe(run);
            EXPECT_TRUE(run.err.contains("COM10: skipped: busy")) << describe(run);
        }
        EXPECT_TRUE(run.out.contains("COM9: holds the document\n")) << describe(run);
    }
}

// The document is checked before any port is opened.
TEST(DiffCommandTest, InvalidDocumentEndsWithFourAndTouchesNoDevice) {
    const struct {
        const char* name;
        QByteArray document;
        const char* reason;
    } cases[] = {
        {"not JSON", "{\"format\": ", "line 1"},
        {"drops out of range",
         manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 0, "leadTime": 0,
                           "timeBase": 1, "initSystem": 0)"),
         "settings.dropNr"},
        {"unknown key", manualDocument(R"("operatingMode": 1, "dropCount": 4)"), "dropCount"},
    };
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, "bad.json", c.document);
        const CliRun run = runCli({"--port", "COM9", "--json", "diff", path});
        EXPECT_EQ(run.exitCode, 4) << describe(run);
        EXPECT_TRUE(run.err.contains(c.reason)) << describe(run);
        // Under --json the refusal is the run's one line, before any device.
        const std::vector<QJsonObject> lines = run.jsonLines();
        ASSERT_EQ(lines.size(), 1u) << describe(run);
        EXPECT_EQ(lines[0]["result"].toString(), "error");
        EXPECT_EQ(lines[0]["exit"].toInt(), 4);
        EXPECT_FALSE(lines[0].contains("port"));
    }
    const CliRun missing = runCli({"--port", "COM9", "diff", dir.filePath("none.json")});
    EXPECT_EQ(missing.exitCode, 4) << describe(missing);
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_TRUE(devices.sim().received().empty()) << devices.sim().received();
}

TEST(DiffCommandTest, DeviceThatCannotBeComparedEndsWithTwo) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10, withFault(sim::Fault::Silent));
    devices.addDevice(11, answering("Acme Pump Firmware 2.0,X"));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString path = writeFile(dir, "lab.json", manualDocument(kManualHeld));
    const struct {
        const char* port;
        const char* message;
    } cases[] = {
        {"COM10", "COM10: no answer"},
        {"COM11", "COM11: not a Nolvane"},
        {"/nonexistent/ttyUSB9", "port not opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const CliRun run = runCli({"--port", c.port, "--json", "diff", path});
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message)) << describe(run);
        EXPECT_EQ(run.lineOf(c.port)["result"].toString(), "error") << describe(run);
    }
    // The worst of several devices.
    const CliRun several = runCli({"--port", "COM9,COM10", "diff", path});
    EXPECT_EQ(several.exitCode, 2) << describe(several);
    EXPECT_TRUE(several.out.contains("COM9: holds the document")) << describe(several);
}

TEST(DiffCommandTest, UsageAndHelp) {
    const struct {
        std::vector<const char*> arguments;
        const char* message;
    } cases[] = {
        {{"--port", "COM9", "diff"}, "diff needs exactly one document file"},
        {{"--port", "COM9", "diff", "a.json", "b.json"}, "diff needs exactly one document file"},
        {{"--port", "COM9", "diff", "a.json", "--save"}, "--save: unexpected argument"},
        {{"--port", "COM9", "diff", "a.json", "--dry-run"}, "--dry-run: unexpected argument"},
        {{"diff", "a.json"}, "name a port with --port, or use --all"},
    };
    for (const auto& c : cases) {
        QStringList arguments;
        for (const char* argument : c.arguments) {
            arguments << QLatin1String(argument);
        }
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message)) << describe(run);
    }
    const CliRun help = runCli({"diff", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(
        help.out.startsWith("Usage: nolvane-cli (--port PORTS | --all) [--json] [--trace FILE] "
                            "diff FILE\n"))
        << describe(help);
    QProcessEnvironment german = QProcessEnvironment::systemEnvironment();
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const CliRun inGerman = runCli({"--help", "diff"}, german);
    EXPECT_EQ(inGerman.exitCode, 0);
    EXPECT_TRUE(inGerman.out.startsWith("Aufruf: nolvane-cli (--port PORTS | --all)"))
        << describe(inGerman);
    const CliRun main = runCli({"--help"});
    EXPECT_TRUE(main.out.contains("\n  diff FILE ")) << describe(main);
}
