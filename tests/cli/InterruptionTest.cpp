#include "clisupport/CliProcess.h"
#include "serial/UucpLock.h"
#include "support/SimulatedDevice.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every query of the read-back answers this much later, within the tool's
// wait, so that a read-back takes over a second and a signal can reach the
// program in the middle of one.
constexpr int kSlowReplyMs = 120;
const char* const kReadBackQueries[] = {"?operatingmode", "?dropmode", "?dropnr",       "?leadtime",
                                        "?interval",      "?timebase", "?initsystem",   "?keymode",
                                        "?inittime",      "?dropctr",  "?intervalstate"};

void slowDown(sim::Simulator& device) {
    for (const char* query : kReadBackQueries) {
        device.delayReply(query, kSlowReplyMs);
    }
}

using Moment = std::function<bool(const std::vector<std::string>&)>;

// Whether the device has received a command.
Moment received(const std::string& command) {
    return
        [command](const std::vector<std::string>& commands) { return contains(commands, command); };
}

// The lock file QSerialPort keeps while it holds the device behind portPath.
QString lockFileOf(const QString& portPath) {
    return QLatin1String(kLockDirectory) + u'/' +
           ownLockName(QFileInfo(portPath).canonicalFilePath());
}

// The program started (with SIGHUP ignored, as nohup starts it, when asked),
// signalled once the device has seen `moment`, and run to its end.
CliRun interruptAt(const QStringList& arguments, sim::Simulator& device, const Moment& moment,
                   int signal, bool hangUpIgnored = false) {
    QProcess process;
    if (hangUpIgnored) {
        process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    }
    process.start(cliPath(), arguments);
    CliRun run;
    if (!process.waitForStarted(kCliRunLimitMs)) {
        ADD_FAILURE() << "nolvane-cli did not start";
        return run;
    }
    const qint64 pid = process.processId();
    const QDeadlineTimer deadline(kCliRunLimitMs);
    while (!moment(device.commands()) && process.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(process.state(), QProcess::Running) << "ended before the moment came";
    ::kill(static_cast<pid_t>(pid), signal);
    if (!process.waitForFinished(kCliRunLimitMs)) {
        process.kill();
        process.waitForFinished(kCliRunLimitMs);
        ADD_FAILURE() << "nolvane-cli did not end after the signal";
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Whether the port is free again: its lock file gone with the program that
// held it, and another run can open it.
void expectPortFree(const SimulatedDevice& devices) {
    EXPECT_FALSE(QFile::exists(lockFileOf(devices.portPath())));
    const CliRun again = runCli({"--port", "COM9", "show"});
    EXPECT_EQ(again.exitCode, 0) << describe(again);
}

// apply --save and set --save interrupted while the device answers slowly:
// the exchange in progress ends, nothing more is sent, nothing is saved, the
// port is closed, and the device's state is said, with 128 + the signal.
TEST(InterruptionTest, ApplyAndSetEndCleanlyAndSayHowFarTheyGot) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    slowDown(devices.sim());
    QTemporaryDir dir;
    const QString document =
        writeFile(dir, "manual.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                          "timeBase": 0.1, "initSystem": 1, "keyMode": 2)"));
    struct Case {
        QStringList arguments;
        int signal;
        Moment moment;
        // Whether the settings went out before the signal.
        bool sent;
    };
    const Case cases[] = {
        {{"--port", "COM9", "apply", document, "--save"}, SIGTERM, received("?dropnr"), false},
        {{"--port", "COM9", "apply", document, "--save"}, SIGINT, received("!dropctr 0"), true},
        {{"--port", "COM9", "set", "dropNr=45", "--save"}, SIGHUP, received("!dropctr 0"), true},
        {{"--port", "COM9", "--json", "apply", document, "--save"},
         SIGINT,
         received("?leadtime"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " " + std::to_string(c.signal));
        devices.sim().clearReceived();
        const sim::DeviceConfig savedBefore = devices.sim().state().saved;
        const CliRun run = interruptAt(c.arguments, devices.sim(), c.moment, c.signal);
        EXPECT_EQ(run.exitCode, 128 + c.signal) << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        const std::vector<std::string> commands = devices.sim().commands();
        EXPECT_FALSE(contains(commands, "!save")) << describe(run);
        EXPECT_EQ(devices.sim().state().saved, savedBefore);
        if (!c.sent) {
            EXPECT_TRUE(allQueries(commands)) << describe(run);
            EXPECT_TRUE(run.err.contains("COM9: interrupted; nothing changed")) << describe(run);
        } else {
            const auto settings = std::count_if(
                commands.begin(), std::find(commands.begin(), commands.end(), "!dropctr 0"),
                [](const std::string& command) { return command.front() == '!'; });
            EXPECT_GT(settings, 0);
            EXPECT_TRUE(run.err.contains(QStringLiteral("COM9: interrupted after %1 of %1 "
                                                        "settings; not saved")
                                             .arg(settings)
                                             .toUtf8()))
                << describe(run);
        }
        if (c.arguments.contains("--json")) {
            ASSERT_EQ(run.jsonLines().size(), 1u) << describe(run);
            const QJsonObject line = run.lineOf("COM9");
            EXPECT_EQ(line["result"].toString(), "interrupted");
            EXPECT_EQ(line["exit"].toInt(), 128 + c.signal);
        } else {
            EXPECT_TRUE(run.out.isEmpty()) << describe(run);
        }
        expectPortFree(devices);
    }
}

// The other commands end the same way: each device's state said, the port
// free, 128 + the signal.
TEST(InterruptionTest, EveryCommandEndsCleanly) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    slowDown(devices.sim());
    QTemporaryDir dir;
    struct Case {
        QStringList arguments;
        int signal;
        Moment moment;
        const char* said;
    };
    const Case cases[] = {
        {{"--port", "COM9", "show"},
         SIGINT,
         received("?dropnr"),
         "COM9: interrupted; nothing changed"},
        {{"--port", "COM9", "export", "-o", dir.filePath("out.json")},
         SIGTERM,
         received("?dropnr"),
         "COM9: interrupted; nothing changed"},
        {{"--port", "COM9", "watch"},
         SIGHUP,
         received("?status"),
         "COM9: interrupted; nothing changed"},
        {{"--port", "COM9", "factory-reset", "--yes"},
         SIGTERM,
         received("!firmwaredefaults 1"),
         "COM9: interrupted after the factory settings were requested; not read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        devices.sim().clearReceived();
        const CliRun run = interruptAt(c.arguments, devices.sim(), c.moment, c.signal);
        EXPECT_EQ(run.exitCode, 128 + c.signal) << describe(run);
        EXPECT_TRUE(run.err.contains(c.said)) << describe(run);
        EXPECT_FALSE(QFile::exists(dir.filePath("out.json")));
        expectPortFree(devices);
    }
}

// Started under nohup, the program is not ended by a hang-up: it goes on to
// save, as a run that nobody watches should.
TEST(InterruptionTest, AHangUpIgnoredAtStartStaysIgnored) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    slowDown(devices.sim());
    const CliRun run = interruptAt({"--port", "COM9", "set", "dropNr=46", "--save"}, devices.sim(),
                                   received("?dropnr"), SIGHUP, true);
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(run.out.contains("COM9: configuration applied and saved")) << describe(run);
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_EQ(devices.sim().state().saved.dropNr, 46);
}

} // namespace
