#include "clisupport/CliProcess.h"
#include "support/SimulatedDevice.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr char kUpright[] = R"("operatingMode": 0, "dropMode": 0, "dropNr": 33,
                               "initSystem": 1, "keyMode": 2)";
constexpr char kManual[] = R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                              "timeBase": 0.1, "initSystem": 1, "keyMode": 2)";
constexpr char kInterval[] = R"("operatingMode": 1, "dropMode": 2, "leadTime": 4,
                                "intervalDispense": 7, "idleTime": 19, "timeBase": 0.1,
                                "initSystem": 1, "keyMode": 2)";

} // namespace

// A document of the other device type, applied with --change-type and saved:
// the device takes it, the read-back agrees, it is saved, and diff finds the
// device holding it.
TEST(ApplyCommandsTest, ChangeTypeAppliesAndSavesEitherWay) {
    const struct {
        const char* name;
        sim::Options options;
        const char* document;
        int operatingMode;
        int dropMode;
    } cases[] = {
        {"inverse manual to upright", inverse(1), kUpright, 0, 0},
        {"inverse interval to upright", inverse(2), kUpright, 0, 0},
        {"upright to inverse manual", upright(), kManual, 1, 1},
        {"upright to inverse interval", upright(), kInterval, 1, 2},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice devices(c.options);
        ASSERT_TRUE(devices.isReady());
        const QString path = writeFile(dir, "other.json", manualDocument(c.document));
        const CliRun run =
            runCli({"--port", "COM9", "--json", "apply", path, "--change-type", "--save"});
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        EXPECT_EQ(run.lineOf("COM9")["result"].toString(), "saved") << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        const sim::State state = devices.sim().state();
        EXPECT_EQ(state.operatingMode, c.operatingMode);
        EXPECT_EQ(state.dropMode, c.dropMode);
        EXPECT_EQ(state.initSystem, 1);
        EXPECT_EQ(state.keyMode, 2);
        EXPECT_EQ(state.saved, static_cast<const sim::DeviceConfig&>(state));

        const CliRun diff = runCli({"--port", "COM9", "diff", path});
        EXPECT_EQ(diff.exitCode, 0) << describe(diff);
    }
}

// set names a setting that the transfer would not send: refused before
// anything is sent, naming the setting, instead of a success that changes
// nothing. A setting the new drop mode uses is taken.
TEST(ApplyCommandsTest, SetRefusesASettingThatWouldNotBeSent) {
    const struct {
        const char* name;
        sim::Options options;
        std::vector<const char*> assignments;
        int exit;
        const char* message;
    } cases[] = {
        {"lead time, upright",
         upright(),
         {"leadTime=4"},
         4,
         "COM9: leadTime is not used in drop mode 0"},
        {"time base, upright",
         upright(),
         {"timeBase=0.1"},
         4,
         "COM9: timeBase is not used in drop mode 0"},
        {"idling time, manual",
         inverse(1),
         {"idleTime=5"},
         4,
         "COM9: idleTime is not used in drop mode 1"},
        {"interval, manual",
         inverse(1),
         {"interval=40"},
         4,
         "COM9: interval is not used in drop mode 1"},
        {"drop number, interval",
         inverse(2),
         {"dropNr=5"},
         4,
         "COM9: dropNr is not used in drop mode 2"},
        {"one of several",
         inverse(1),
         {"dropNr=5", "intervalDispense=6"},
         4,
         "COM9: intervalDispense is not used in drop mode 1"},
        {"initialisation time",
         inverse(1),
         {"initTime=99"},
         4,
         "COM9: initTime is the device's own value and is never sent"},
        {"key mode, firmware 1.06",
         answering("Nolvane Dispenser Firmware 1.06,HW2"),
         {"keyMode=0"},
         4,
         "COM9: firmware 1.06 has no key modes"},
        {"lead time with interval mode",
         inverse(1),
         {"dropMode=2", "leadTime=4"},
         0,
         "COM9: configuration applied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice devices(c.options);
        ASSERT_TRUE(devices.isReady());
        QStringList arguments{"--port", "COM9", "set"};
        for (const char* assignment : c.assignments) {
            arguments << QLatin1String(assignment);
        }
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, c.exit) << describe(run);
        EXPECT_TRUE((run.err + run.out).contains(c.message)) << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_EQ(allQueries(devices.sim().commands()), c.exit != 0) << devices.sim().received();
    }
}

// A port lost in the middle of apply leaves the device configured in part:
// said as far as the transfer got, not saved, and with the status of a
// change not taken rather than that of a port that never opened. The tool
// counts what it wrote before it found the port gone; the device may have
// read less (a pseudo-terminal takes writes after its device has gone), so
// the count lies between what the device got and the whole plan. The exact
// count is held by the transfer's own test.
TEST(ApplyCommandsTest, PortLostOnTheWayIsSaidAsFarAsItGot) {
    // The identification and the read-back of an inverse device in manual
    // mode with firmware 1.07 before the transfer; then its seven settings,
    // the counter zeroed and read, and the read-back.
    constexpr int kBeforeTransfer = 12;
    const struct {
        const char* name;
        int commandsUntilLost;
        int deviceGot;
    } cases[] = {
        {"during the settings", kBeforeTransfer + 2, 2},
        {"during the read-back", kBeforeTransfer + 7 + 2 + 3, 7},
    };
    QTemporaryDir dir;
    const QString path = writeFile(dir, "manual.json", manualDocument(kManual));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options = inverse(1);
        options.disappearAfterCommands = c.commandsUntilLost;
        SimulatedDevice devices(options);
        ASSERT_TRUE(devices.isReady());
        const CliRun run = runCli({"--port", "COM9", "--json", "apply", path, "--save"});
        EXPECT_EQ(run.exitCode, 3) << describe(run);
        const QJsonObject result = run.lineOf("COM9");
        EXPECT_EQ(result["result"].toString(), "port-lost") << describe(run);
        const int sent = result["sent"].toInt(-1);
        EXPECT_GE(sent, c.deviceGot);
        EXPECT_LE(sent, 7);
        EXPECT_EQ(result["settings"].toInt(), 7);
        EXPECT_EQ(result["saved"].toBool(true), false);
        EXPECT_EQ(result["exit"].toInt(), 3);
        const QString line =
            QStringLiteral("COM9: port lost after %1 of 7 settings; not saved").arg(sent);
        EXPECT_EQ(result["message"].toString(), line);
        EXPECT_TRUE(run.err.contains(line.toUtf8())) << describe(run);

        const std::vector<std::string> got = devices.sim().commands();
        EXPECT_EQ(std::count_if(got.begin() + kBeforeTransfer, got.end(),
                                [](const std::string& command) {
                                    return command.starts_with('!') && command != "!dropctr 0";
                                }),
                  c.deviceGot);
        EXPECT_FALSE(contains(got, "!save"));
    }
}
