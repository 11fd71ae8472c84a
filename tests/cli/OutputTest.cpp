#include "clisupport/CliProcess.h"
#include "settings/ConfigurationDocument.h"
#include "support/SimulatedDevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// nolvane-cli with its standard output going to a file (a device such as
// /dev/full) instead of a pipe.
CliRun runCliInto(const QStringList& arguments, const QString& stdoutFile) {
    QProcess process;
    process.setStandardOutputFile(stdoutFile);
    process.start(cliPath(), arguments);
    CliRun run;
    if (!process.waitForFinished(kCliRunLimitMs)) {
        process.kill();
        process.waitForFinished(kCliRunLimitMs);
        ADD_FAILURE() << "nolvane-cli did not end: " << arguments.join(' ').toStdString();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError();
    return run;
}

// Every command that prints something fails when standard output takes
// nothing: exit 1 and a reason on standard error, never a silent 0.
TEST(OutputTest, AStandardOutputThatTakesNothingIsAFailure) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString document =
        writeFile(dir, "manual.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 12, "leadTime": 3,
                          "timeBase": 1, "initSystem": 0)"));
    const QStringList cases[] = {
        {"--port", "COM9", "show"},
        {"--port", "COM9", "--json", "show"},
        {"--port", "COM9", "export"},
        {"ports"},
        {"--port", "COM9", "apply", document},
        {"--port", "COM9", "set", "dropNr=13"},
        // Without a count, watch would poll for ever into nothing.
        {"--port", "COM9", "watch"},
        {"--help"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun run = runCliInto(arguments, QStringLiteral("/dev/full"));
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_EQ(run.err.count("standard output not written: No space left on device"), 1)
            << describe(run);
    }
}

// A trace that cannot be written is said once, at the first failed line, and
// the run ends with exit 1 although the device's part went well.
TEST(OutputTest, ATraceThatCannotBeWrittenIsSaidAndFailsTheRun) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    const CliRun run = runCli({"--trace", "/dev/full", "--port", "COM9", "show"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_EQ(run.err.count("--trace /dev/full: not written from here on: "), 1) << describe(run);
    EXPECT_TRUE(run.out.contains("Drop mode")) << describe(run);
}

// Under --json every run prints JSON on standard output, one object per line,
// whatever the number of devices and whatever the outcome; each names its
// port where it concerns one, and its exit status matches the program's.
TEST(OutputTest, JsonIsOneObjectPerLineForEveryCommandAndOutcome) {
    SimulatedDevice devices(inverse(2), 9);
    devices.addDevice(10, inverse(1));
    devices.addDevice(11, answering("Acme Pump Firmware 2.0,X"));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString broken = writeFile(dir, "broken.json", "{\"format\": ");
    QTemporaryDir empty;

    struct Case {
        QStringList arguments;
        int exitCode;
        // The ports of the lines, in any order; an empty name stands for a
        // line that concerns no device.
        QStringList ports;
        bool emptyDeviceDirectory = false;
    };
    const Case cases[] = {
        {{"--port", "COM9", "show"}, 0, {"COM9"}},
        {{"--port", "COM9,COM10", "show"}, 0, {"COM9", "COM10"}},
        {{"--port", "COM9", "export"}, 0, {"COM9"}},
        {{"--port", "COM9,COM10", "export"}, 0, {"COM9", "COM10"}},
        {{"--port", "COM11", "show"}, 2, {"COM11"}},
        {{"--port", "COM9,COM11", "zero"}, 2, {"COM9", "COM11"}},
        {{"--port", "COM9", "apply", broken}, 4, {""}},
        {{"--port", "COM9", "apply", dir.filePath("missing.json")}, 4, {""}},
        {{"--port", "COM9", "bogus"}, 1, {""}},
        {{"show"}, 1, {""}},
        {{"--trace", dir.path(), "--port", "COM9", "show"}, 1, {""}},
        {{"--all", "show"}, 2, {""}, true},
        {{"ports"}, 0, {""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (c.emptyDeviceDirectory) {
            environment.insert(QStringLiteral("NOLVANE_DEVICE_DIR"), empty.path());
        }
        const CliRun run = runCli(QStringList{"--json"} + c.arguments, environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        ASSERT_TRUE(run.out.endsWith('\n')) << describe(run);
        QStringList ports;
        for (const QByteArray& line : run.out.chopped(1).split('\n')) {
            QJsonParseError error;
            const QJsonDocument parsed = QJsonDocument::fromJson(line, &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            ASSERT_TRUE(parsed.isObject()) << line.toStdString();
            const QJsonObject object = parsed.object();
            if (object.contains(QStringLiteral("format"))) {
                EXPECT_TRUE(std::holds_alternative<ConfigurationDocument>(
                    parseConfigurationDocument(line)));
                ports << object[QStringLiteral("device")][QStringLiteral("port")].toString();
                continue;
            }
            ports << object[QStringLiteral("port")].toString();
            const QJsonValue exit = object[QStringLiteral("exit")];
            ASSERT_TRUE(exit.isDouble()) << line.toStdString();
            EXPECT_LE(exit.toInt(), c.exitCode) << line.toStdString();
            EXPECT_FALSE(object[QStringLiteral("result")].toString().isEmpty())
                << line.toStdString();
        }
        ports.sort();
        QStringList expected = c.ports;
        expected.sort();
        EXPECT_EQ(ports, expected) << describe(run);
    }
}

// A device's document is the same text whether it is shown alone or with
// others: keys in document order, numbers written the same way.
TEST(OutputTest, ADevicesJsonDocumentDoesNotDependOnTheNumberOfDevices) {
    SimulatedDevice devices(inverse(2), 9);
    devices.addDevice(10, inverse(1));
    ASSERT_TRUE(devices.isReady());
    devices.sim().setValue("timebase", "1.0");
    for (const char* command : {"show", "export"}) {
        SCOPED_TRACE(command);
        const CliRun alone = runCli({"--json", "--port", "COM9", command});
        const CliRun together = runCli({"--json", "--port", "COM10,COM9", command});
        ASSERT_EQ(alone.exitCode, 0) << describe(alone);
        ASSERT_EQ(together.exitCode, 0) << describe(together);
        ASSERT_EQ(alone.out.count('\n'), 1) << describe(alone);
        EXPECT_TRUE(together.out.split('\n').contains(alone.out.chopped(1))) << describe(together);
        EXPECT_TRUE(
            alone.out.startsWith("{\"format\":\"nolvane-configuration\",\"formatVersion\":1,"
                                 "\"device\":{\"port\":\"COM9\""))
            << describe(alone);
        EXPECT_TRUE(alone.out.contains("\"timeBase\":1.0,")) << describe(alone);
    }
}

// A trace file that is also an output of the run is refused before anything
// is opened: the trace would empty the file and be mixed into it. Paths are
// compared by the file they lead to, also through a link, and for export's
// file of every port the run may reach.
TEST(OutputTest, ATraceFileThatIsAlsoAnOutputIsRefused) {
    SimulatedDevice devices(inverse(1), 9);
    devices.addDevice(10, inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString kept = writeFile(dir, "COM10.json", "kept\n");
    const QString link = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(kept, link));
    const QString pattern = dir.filePath(QStringLiteral("{port}.json"));
    const QString unseen = dir.filePath(QStringLiteral("COM33.json"));
    const struct {
        QStringList arguments;
        QString output;
    } cases[] = {
        {{"--trace", kept, "--port", "COM10", "export", "-o", kept}, kept},
        {{"--trace", link, "--port", "COM10", "export", "-o", kept}, kept},
        {{"--trace", kept, "--port", "COM10", "export", "-o", link}, link},
        {{"--trace", dir.path() + QStringLiteral("/./COM10.json"), "--port", "COM10", "export",
          "-o", kept},
         kept},
        {{"--trace", kept, "--port", "COM9,COM10", "export", "-o", pattern}, kept},
        // With --all, any port's file may be written, whether a device is
        // found there or not.
        {{"--trace", unseen, "--all", "export", "-o", pattern}, unseen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        const QString message =
            QStringLiteral("--trace %1: the same file as %2; give the trace a file of its own\n")
                .arg(c.arguments[1], c.output);
        EXPECT_TRUE(run.err.contains(message.toUtf8())) << describe(run);
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "kept\n");
        EXPECT_FALSE(QFile::exists(unseen));
    }
    // Standard output that is the trace file.
    const CliRun intoTrace = runCliInto({"--trace", kept, "--port", "COM9", "show"}, kept);
    EXPECT_EQ(intoTrace.exitCode, 1) << describe(intoTrace);
    EXPECT_TRUE(intoTrace.err.contains(
        QStringLiteral("--trace %1: the same file as standard output").arg(kept).toUtf8()))
        << describe(intoTrace);
    for (const int com : {9, 10}) {
        ASSERT_TRUE(devices.device(com).waitForIdle());
        EXPECT_TRUE(devices.device(com).received().empty()) << com;
    }
    // A trace of its own is taken, beside the documents.
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    const CliRun apart =
        runCli({"--trace", trace, "--port", "COM9,COM10", "export", "-o", pattern});
    EXPECT_EQ(apart.exitCode, 0) << describe(apart);
    EXPECT_TRUE(QFile::exists(trace));
}

// Text a device sends reaches the terminal with its control characters
// escaped, in every line that carries it; JSON escapes them as JSON does.
TEST(OutputTest, DeviceTextIsPrintedWithControlCharactersEscaped) {
    const char* const hostileNolvane = "Nolvane Dispenser Firmware 1.07,\x1b]0;owned\x07\x1b[31m";
    const char* const hostileOther = "Acme\x1b[2J Pump Firmware 2.0,\x9b";
    SimulatedDevice devices(answering(hostileNolvane), 9);
    devices.addDevice(10, answering(hostileOther));
    ASSERT_TRUE(devices.isReady());
    struct Case {
        QStringList arguments;
        const char* shown;
    };
    const Case cases[] = {
        {{"--port", "COM9", "show"}, "1.07,\\x1b]0;owned\\x07\\x1b[31m"},
        {{"ports"}, "1.07,\\x1b]0;owned\\x07\\x1b[31m"},
        {{"ports"}, "Acme\\x1b[2J Pump Firmware 2.0,\\x9b"},
        {{"--port", "COM10", "show"}, "Acme\\x1b[2J Pump Firmware 2.0,\\x9b"},
        {{"--json", "ports"}, "\\u001b]0;owned\\u0007\\u001b[31m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun run = runCli(c.arguments);
        const QByteArray both = run.out + run.err;
        EXPECT_TRUE(both.contains(c.shown)) << describe(run);
        for (const char control : {'\x1b', '\x07', '\x9b'}) {
            EXPECT_FALSE(both.contains(control)) << int(control) << describe(run);
        }
    }
}

// Keys of a document reach the terminal as escaped as a device's text, in
// every message that names them, and JSON carries them as JSON escapes.
TEST(OutputTest, DocumentKeysArePrintedWithControlCharactersEscaped) {
    const struct {
        const char* name;
        QByteArray document;
        const char* shown;
    } cases[] = {
        {"unknown setting",
         manualDocument(R"("operatingMode": 1, "\u001b]0;owned\u0007\u001b[31m": 4)"),
         "settings.\\x1b]0;owned\\x07\\x1b[31m: unknown key"},
        {"unknown device key",
         R"({"format": "nolvane-configuration", "formatVersion": 1,
             "device": {"\u009b2J": "x"}, "settings": {}})",
         "device.\\u009b2J: unknown key"},
        {"key given twice", manualDocument(R"("operatingMode": 1, "\u001b[2J": 1, "\u001b[2J": 2)"),
         "settings.\\x1b[2J: key given twice"},
        {"a byte-order mark hidden in a known key", manualDocument(R"("\ufeffdropNr": 4)"),
         "settings.\\ufeffdropNr: unknown key"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, "hostile.json", c.document);
        for (const char* command : {"apply", "diff"}) {
            SCOPED_TRACE(command);
            const CliRun run = runCli({"--port", "COM9", command, path});
            EXPECT_EQ(run.exitCode, 4) << describe(run);
            EXPECT_TRUE(run.err.contains(c.shown)) << describe(run);
            for (const char* control : {"\x1b", "\x07", "\xc2\x9b", "\xef\xbb\xbf"}) {
                EXPECT_FALSE(run.err.contains(control)) << describe(run);
            }
        }
    }
}

// A name the operator gave (a document, an output file, a port's path) is
// repeated in messages as typed; what a terminal obeys in it is escaped.
TEST(OutputTest, NamesTheOperatorGaveArePrintedWithControlCharactersEscaped) {
    QTemporaryDir dir;
    const QString hostile = dir.filePath(QStringLiteral("e\x1b[31mvil\x07.json"));
    const struct {
        QStringList arguments;
        const char* shown;
    } cases[] = {
        {{"--port", "COM9", "diff", hostile}, "e\\x1b[31mvil\\x07.json"},
        {{"--port", "COM9", "apply", hostile}, "e\\x1b[31mvil\\x07.json"},
        {{"--port", dir.filePath(QStringLiteral("tty\x1b]0;x\x07")), "show"}, "tty\\x1b]0;x\\x07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun run = runCli(c.arguments);
        EXPECT_NE(run.exitCode, 0) << describe(run);
        EXPECT_TRUE(run.err.contains(c.shown)) << describe(run);
        EXPECT_FALSE(run.err.contains('\x1b')) << describe(run);
        EXPECT_FALSE(run.err.contains('\x07')) << describe(run);
    }
}

} // namespace
