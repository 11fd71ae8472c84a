#include "sim/CommandLine.h"
#include "sim/ControlCommand.h"
#include "support/PlainTerminal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using sim::CommandLine;
using sim::parseCommandLine;

TEST(CommandLineTest, ReadsEveryOption) {
    const CommandLine line = parseCommandLine({"--link",      "/tmp/x/ttyUSB0",
                                               "--firmware",  "Nolvane Dispenser Firmware 1.06",
                                               "--type",      "1",
                                               "--dropmode",  "2",
                                               "--speed",     "50",
                                               "--latency=7", "--pace",
                                               "9600",        "--state",
                                               "s.txt",       "--transcript",
                                               "t.txt",       "--fault",
                                               "garbage",     "--error",
                                               "21",          "--late",
                                               "900",         "--overlong",
                                               "70",          "--keymode",
                                               "yes",         "--disappear-after",
                                               "4",           "--disappear-at",
                                               "1500"});
    ASSERT_EQ(line.error, "");
    const sim::Options& o = line.options;
    EXPECT_EQ(o.linkPath, "/tmp/x/ttyUSB0");
    EXPECT_EQ(o.versionReply, "Nolvane Dispenser Firmware 1.06");
    EXPECT_EQ(o.operatingMode, 1);
    EXPECT_EQ(o.dropMode, 2);
    EXPECT_EQ(o.speed, 50.0);
    EXPECT_EQ(o.latencyMs, 7);
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.baud, 9600);
    EXPECT_EQ(o.stateFile, "s.txt");
    EXPECT_EQ(o.transcriptPath, "t.txt");
    EXPECT_EQ(o.fault, sim::Fault::Garbage);
    EXPECT_EQ(o.error, 21);
    EXPECT_EQ(o.lateMs, 900);
    EXPECT_EQ(o.overlongLength, 70);
    EXPECT_EQ(o.keyModeSupported, true);
    EXPECT_EQ(o.disappearAfterCommands, 4);
    EXPECT_EQ(o.disappearAfterMs, 1500);
    EXPECT_FALSE(line.help);
}

TEST(CommandLineTest, DefaultsSuitTheDeviceType) {
    const struct {
        std::vector<std::string> arguments;
        int type, dropMode, baud;
        bool pace;
    } cases[] = {
        {{}, 1, 1, 115200, false},
        {{"--type", "0"}, 0, 0, 115200, false},
        {{"--type", "0", "--type", "1"}, 1, 1, 115200, false},
        {{"--pace"}, 1, 1, 115200, true},
        {{"--pace", "--speed", "2"}, 1, 1, 115200, true},
        {{"--pace=9600"}, 1, 1, 9600, true},
        {{"--pace", "4800", "--type", "0"}, 0, 0, 4800, true},
        {{"--link", "--pace"}, 1, 1, 115200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine line = parseCommandLine(c.arguments);
        ASSERT_EQ(line.error, "");
        EXPECT_EQ(line.options.operatingMode, c.type);
        EXPECT_EQ(line.options.dropMode, c.dropMode);
        EXPECT_EQ(line.options.pace, c.pace);
        EXPECT_EQ(line.options.baud, c.baud);
    }
    // A "--pace" that is another option's value is that value.
    EXPECT_EQ(parseCommandLine({"--link", "--pace"}).options.linkPath, "--pace");
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    EXPECT_TRUE(parseCommandLine({"-h"}).help);
    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    EXPECT_TRUE(parseCommandLine({"-v", "--type", "x"}).version);
    EXPECT_FALSE(parseCommandLine({"--help", "--version"}).version);
    EXPECT_NE(sim::usageText().find("--disappear-after"), std::string::npos);
}

TEST(CommandLineTest, RejectsWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--link"},
        {"--speed", "0"},
        {"--speed", "fast"},
        {"--latency", "-1"},
        {"--pace", "0"},
        {"--fault", "explode"},
        {"--keymode", "maybe"},
        {"--type", "x"},
        {"--error", "1e3"},
        {"--disappear-after", "0"},
        {"stray"},
        {"--pace="},
        {"--type", "x", "--type", "1"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_NE(parseCommandLine(arguments).error, "");
    }
}

TEST(CommandLineTest, NamesTheOptionAndTheValueItRefuses) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--speed", "0"}, "--speed: not a positive number: 0"},
        {{"--latency=-1"}, "--latency: not a whole number of at least 0: -1"},
        {{"--pace", "-5"}, "--pace: not a whole number of at least 1: -5"},
        {{"--disappear-at", "soon"}, "--disappear-at: not a whole number of at least 1: soon"},
        {{"--error", "x"}, "--error: not a whole number of at least -2147483648: x"},
        {{"--fault", "explode"}, "--fault: unknown fault: explode"},
        {{"--keymode", "maybe"}, "--keymode: yes or no: maybe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(parseCommandLine(c.arguments).error, c.error);
    }
}

TEST(CommandLineTest, UsageListsEveryOptionAndControlCommand) {
    const std::string usage = sim::usageText();
    EXPECT_EQ(usage.rfind("Usage: nolvane-sim [options]\n", 0), 0u) << usage;
    for (const char* text : {"--link",
                             "--firmware",
                             "Nolvane Dispenser Firmware 1.07,HW2",
                             "--type",
                             "--dropmode",
                             "--speed",
                             "--latency",
                             "--pace",
                             "115200",
                             "--state",
                             "--transcript",
                             "--fault",
                             "nocr",
                             "--error",
                             "--late",
                             "--overlong",
                             "--keymode",
                             "--disappear-after",
                             "--disappear-at",
                             "-h, --help",
                             "Commands on standard input",
                             "set KEYWORD VALUE",
                             "delay COMMAND MS",
                             "pause COMMAND MS",
                             "disappear [after N]",
                             "reappear",
                             "quit"}) {
        EXPECT_NE(usage.find(text), std::string::npos) << text;
    }
}

TEST(CommandLineTest, ControlCommandsActOnTheSimulator) {
    sim::Simulator simulator;
    const struct {
        const char* line;
        const char* output;
    } cases[] = {
        {"err 21", "ok"},
        {"set dropmode 2", "ok"},
        {"set interval 30 5", "ok"},
        {"key", "ok"},
        {"fault late", "ok"},
        {"reply ?dropnr 7 s", "ok"},
        {"mute !save", "ok"},
        {"unmute !save", "ok"},
        {"ignore !leadtime", "ok"},
        {"obey !leadtime", "ok"},
        {"ignore ?dropnr", "error: ignore needs a setting or action, such as !leadtime"},
        {"pause ?dropnr 150", "ok"},
        {"pause ?dropnr 0", "ok"},
        {"pause ?dropnr", "error: pause needs a command and milliseconds"},
        {"disappear after 3", "ok"},
        {"", ""},
        {"err", "error: err needs a whole number"},
        {"set dropnr", "error: set needs a keyword and a value"},
        {"set nothing 1", "error: cannot set nothing to 1"},
        {"fault explode", "error: unknown fault: explode"},
        {"disappear soon", "error: disappear takes nothing or \"after N\""},
        {"dance", "error: unknown command: dance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const sim::ControlResult result = sim::runControlCommand(simulator, c.line);
        EXPECT_EQ(result.output, c.output);
        EXPECT_FALSE(result.quit);
    }
    const sim::State state = simulator.state();
    EXPECT_EQ(state.error, 21);
    EXPECT_EQ(state.dropMode, 2);
    EXPECT_EQ(state.interval, 30);
    EXPECT_TRUE(state.intervalRunning);
    EXPECT_EQ(simulator.fault(), sim::Fault::Late);
    EXPECT_NE(sim::runControlCommand(simulator, "state").output.find("intervalstate=1 err=21"),
              std::string::npos);
    EXPECT_TRUE(sim::runControlCommand(simulator, "quit").quit);
}

namespace {

// The executable sits beside the test programs' folder in the build tree.
QString simulatorExecutable() {
    return QCoreApplication::applicationDirPath() + "/../nolvane-sim";
}

} // namespace

TEST(CommandLineTest, ExecutableServesATerminalProgramUntilSignalled) {
    if (!QFileInfo(simulatorExecutable()).isExecutable()) {
        GTEST_SKIP() << "nolvane-sim is not built";
    }
    QTemporaryDir directory;
    const QString link = directory.filePath("ttyUSB0");
    QProcess process;
    process.start(simulatorExecutable(), {"--link", link, "--type", "0"});
    ASSERT_TRUE(process.waitForStarted());
    while (!process.canReadLine() && process.waitForReadyRead(5000)) {
    }
    ASSERT_TRUE(process.canReadLine());
    const QString slave = QString::fromUtf8(process.readLine()).trimmed();
    EXPECT_TRUE(slave.startsWith("/dev/pts/")) << slave.toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), slave);

    PlainTerminal terminal;
    ASSERT_TRUE(terminal.open(link.toStdString()));
    const auto version = terminal.query("?version");
    ASSERT_TRUE(version.has_value());
    EXPECT_NE(version->find("Nolvane"), std::string::npos);
    EXPECT_EQ(terminal.query("?operatingmode"), "0");

    process.write("set dropnr 77\n");
    while (process.waitForReadyRead(5000) && !process.readAll().contains("ok")) {
    }
    EXPECT_EQ(terminal.query("?dropnr"), "77");

    // The end of standard input leaves the device running; a signal ends it.
    process.closeWriteChannel();
    EXPECT_EQ(terminal.query("?dropnr"), "77");
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_TRUE(terminal.peerGone());
}

TEST(CommandLineTest, ExecutableEndsOnQuitAndRefusesBadArguments) {
    if (!QFileInfo(simulatorExecutable()).isExecutable()) {
        GTEST_SKIP() << "nolvane-sim is not built";
    }
    QProcess process;
    process.start(simulatorExecutable(), {});
    ASSERT_TRUE(process.waitForStarted());
    process.write("quit\n");
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);

    QProcess refused;
    refused.start(simulatorExecutable(), {"--type", "0", "--dropmode", "2"});
    ASSERT_TRUE(refused.waitForFinished(5000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_TRUE(refused.readAllStandardError().contains("drop mode"));
}

TEST(CommandLineTest, ExecutableShowsHelpAndRefusesUnknownArguments) {
    if (!QFileInfo(simulatorExecutable()).isExecutable()) {
        GTEST_SKIP() << "nolvane-sim is not built";
    }
    const struct {
        QStringList arguments;
        int exitCode;
        const char* output;
        const char* errorOutput;
    } cases[] = {
        {{"--help"}, 0, "Usage: nolvane-sim", ""},
        {{"-h", "--type", "0"}, 0, "Usage: nolvane-sim", ""},
        {{"--version"}, 0, "nolvane-sim " NOLVANE_VERSION "\n", ""},
        {{"-v", "--latency", "-1"}, 0, "nolvane-sim " NOLVANE_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "bogus"},
        {{"--speed", "fast"}, 2, "", "--speed: not a positive number: fast"},
        {{"--link"}, 2, "", "--link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess process;
        process.start(simulatorExecutable(), c.arguments);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        const QByteArray output = process.readAllStandardOutput();
        const QByteArray errorOutput = process.readAllStandardError();
        EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
        EXPECT_TRUE(errorOutput.contains(c.errorOutput)) << errorOutput.toStdString();
        // A refusal shows the usage on standard error, so that it is seen.
        EXPECT_EQ(errorOutput.contains("Usage: nolvane-sim"), c.exitCode != 0);
    }
}
