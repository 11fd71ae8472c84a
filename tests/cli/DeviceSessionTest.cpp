#include "clisupport/CliProcess.h"
#include "support/SimulatedDevice.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A device that answers one query with a reply that is no valid value of its
// field; the rest of its answers are good.
struct BadReply {
    // The drop mode decides which amounts are in use and so their ranges.
    int dropMode;
    const char* query;
    std::string reply;
    const char* field;
    // The reply as the message shows it.
    const char* shown;
};

const BadReply kBadReplies[] = {
    {1, "?dropnr", "-5", "dropNr", "-5"},
    {2, "?dropnr", "-5", "dropNr", "-5"},
    {1, "?dropnr", "99999999999", "dropNr", "99999999999"},
    {1, "?dropnr", "abc", "dropNr", "abc"},
    {1, "?dropnr", "0", "dropNr", "0"},
    {1, "?dropnr", "12 drops", "dropNr", "12 drops"},
    {1, "?timebase", "banana", "timeBase", "banana"},
    {1, "?timebase", "0.5", "timeBase", "0.5"},
    {1, "?operatingmode", "7", "operatingMode", "7"},
    {1, "?dropmode", "3", "dropMode", "3"},
    {1, "?keymode", "9", "keyMode", "9"},
    {1, "?initsystem", "2", "initSystem", "2"},
    {1, "?leadtime", "601", "leadTime", "601"},
    {2, "?interval", "20", "interval", "20"},
    {2, "?interval", "20 0", "interval", "20 0"},
    {1, "?inittime", "\x01\x7f\"x\\", "initTime", "\\x01\\x7f\\\"x\\\\"},
    // A byte-order mark shows nothing; unescaped, the message would read "3".
    {1, "?leadtime",
     "\xef\xbb\xbf"
     "3",
     "leadTime", "\\ufeff3"},
    {1, "?dropctr", "", "dropCounter", ""},
    // A NUL or any other control character inside makes a reply no value,
    // whatever a reader that stops at the NUL would find before it.
    {1, "?leadtime",
     std::string("3\0"
                 "00",
                 4),
     "leadTime", "3\\x0000"},
    {1, "?dropmode", std::string("1\0", 2), "dropMode", "1\\x00"},
    {1, "?timebase",
     std::string("0.1\0"
                 "00000",
                 9),
     "timeBase", "0.1\\x0000000"},
    {2, "?interval", std::string("20\0 5", 5), "interval", "20\\x00 5"},
    {1, "?dropnr", " 12\n", "dropNr", " 12\\n"},
    {1, "?dropnr", "12\t", "dropNr", "12\\t"},
};

std::string message(const BadReply& bad) {
    return std::string("COM9: the device answered ") + bad.field + " with \"" + bad.shown +
           "\", which is no valid value";
}

} // namespace

TEST(DeviceSessionTest, ReadingWithAnInvalidReplyEndsWithNoDeviceAndWritesNothing) {
    for (const BadReply& bad : kBadReplies) {
        SCOPED_TRACE(std::string(bad.query) + " answered " + bad.shown);
        SimulatedDevice devices(inverse(bad.dropMode));
        ASSERT_TRUE(devices.isReady());
        devices.sim().setReply(bad.query, bad.reply);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("device.json"));

        const CliRun show = runCli({"--port", "COM9", "show"});
        EXPECT_EQ(show.exitCode, 2) << describe(show);
        EXPECT_TRUE(show.err.contains(message(bad).c_str())) << describe(show);
        EXPECT_TRUE(show.out.isEmpty()) << describe(show);

        const CliRun exported = runCli({"--port", "COM9", "export", "-o", file});
        EXPECT_EQ(exported.exitCode, 2) << describe(exported);
        EXPECT_FALSE(QFile::exists(file));

        const CliRun json = runCli({"--port", "COM9", "--json", "export"});
        EXPECT_EQ(json.exitCode, 2) << describe(json);
        const QJsonObject line = json.lineOf("COM9");
        EXPECT_EQ(line["exit"].toInt(), 2) << describe(json);
        EXPECT_EQ(line["field"].toString(), QString::fromLatin1(bad.field));
        EXPECT_EQ(line["reply"].toString(), QString::fromLatin1(bad.shown));
        EXPECT_FALSE(json.out.contains("nolvane-configuration")) << describe(json);
    }
}

// Values that only look odd stay good: every amount at its bounds, a time base
// as the device writes it, and a drop number that interval mode does not use.
TEST(DeviceSessionTest, ValidRepliesAtTheirBoundsAreShown) {
    const struct {
        int dropMode;
        const char* query;
        const char* reply;
    } cases[] = {
        {1, "?dropnr", "6000"},     {1, "?dropnr", " 1 "},        {1, "?leadtime", "0"},
        {1, "?leadtime", "600"},    {1, "?timebase", "0.100000"}, {2, "?dropnr", "0"},
        {2, "?interval", "6000 1"}, {1, "?keymode", "3"},         {1, "?inittime", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " answered " + c.reply);
        SimulatedDevice devices(inverse(c.dropMode));
        ASSERT_TRUE(devices.isReady());
        devices.sim().setReply(c.query, c.reply);
        const CliRun show = runCli({"--port", "COM9", "--json", "show"});
        EXPECT_EQ(show.exitCode, 0) << describe(show);
    }
}

// Garbage that comes only after the transfer: the read-back must report what
// the device answered then, never a value from before the apply.
TEST(DeviceSessionTest, ApplyReadBackWithAnInvalidReplyNamesFieldAndReply) {
    const struct {
        const char* query;
        const char* reply;
        const char* field;
    } cases[] = {
        {"?dropnr", "abc", "dropNr"},
        {"?dropnr", "-5", "dropNr"},
        {"?timebase", "banana", "timeBase"},
        {"?operatingmode", "7", "operatingMode"},
    };
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "manual.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                          "timeBase": 0.1, "initSystem": 0)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Slow answers leave the watcher below time to spoil the reply between
        // the transfer and the read-back's query.
        sim::Options options = inverse(1);
        options.latencyMs = 100;
        SimulatedDevice devices(options);
        ASSERT_TRUE(devices.isReady());
        devices.sim().setValue("dropnr", "25");
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (!done && !contains(devices.sim().commands(), "!dropnr 44")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            devices.sim().setReply(c.query, c.reply);
        });
        const CliRun run = runCli({"--port", "COM9", "--json", "apply", path, "--save"});
        done = true;
        watcher.join();
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        EXPECT_TRUE(run.err.contains(
            (std::string("answered ") + c.field + " with \"" + c.reply + "\"").c_str()))
            << describe(run);
        EXPECT_FALSE(run.err.contains("found 25")) << describe(run);
        EXPECT_EQ(run.lineOf("COM9")["field"].toString(), QString::fromLatin1(c.field));
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_FALSE(contains(devices.sim().commands(), "!save"));
    }
}

// A device that sends a byte now and then, each within the gap that ends a
// line, but never ends its line, answers nothing: the command ends as with a
// silent device, and says the same.
TEST(DeviceSessionTest, TricklingDeviceIsADeviceThatDoesNotAnswer) {
    for (const sim::Fault fault : {sim::Fault::Trickle, sim::Fault::Silent}) {
        SCOPED_TRACE(std::string(sim::faultName(fault)));
        SimulatedDevice devices(withFault(fault));
        ASSERT_TRUE(devices.isReady());
        const CliRun run = runCli({"--port", "COM9", "show"});
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        EXPECT_TRUE(run.err.contains("COM9: no answer")) << describe(run);
        EXPECT_TRUE(run.out.isEmpty()) << describe(run);
    }
}

// Queries left unanswered are counted in the message, one in the singular,
// in English and German.
TEST(DeviceSessionTest, UnansweredQueriesAreCounted) {
    const struct {
        std::vector<const char*> silenced;
        bool inGerman;
        const char* message;
    } cases[] = {
        {{"?leadtime"}, false, "COM9: 1 query of the read-back went unanswered\n"},
        {{"?leadtime", "?initsystem"}, false, "COM9: 2 queries of the read-back went unanswered\n"},
        {{"?leadtime"},
         true,
         "COM9: 1 Abfrage beim Zur\xc3\xbc"
         "cklesen blieb ohne Antwort\n"},
        {{"?leadtime", "?initsystem"},
         true,
         "COM9: 2 Abfragen beim Zur\xc3\xbc"
         "cklesen blieben ohne Antwort\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        for (const char* query : c.silenced) {
            devices.sim().silence(query);
        }
        // Taken once the device's directory is in the environment.
        QProcessEnvironment german = QProcessEnvironment::systemEnvironment();
        german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        const CliRun run = c.inGerman ? runCli({"--port", "COM9", "show"}, german)
                                      : runCli({"--port", "COM9", "show"});
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message)) << describe(run);
    }
}

// Stopping needs only the drop mode: a device that garbles or leaves out
// another reply is still stopped, while a drop mode that is no valid value
// leaves the stop unsent, since it decides which stop is sent.
TEST(DeviceSessionTest, StopNeedsOnlyAValidDropMode) {
    const struct {
        int dropMode;
        const char* query;
        const char* reply;
        int exitCode;
        const char* stop;
    } cases[] = {
        {1, "?inittime", "banana", 0, "!stop"}, {2, "?dropnr", "-5", 0, "!intervalstate 0"},
        {1, "?keymode", "9", 0, "!stop"},       {1, "?dropmode", "3", 2, nullptr},
        {1, "?dropmode", "abc", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " answered " + c.reply);
        SimulatedDevice devices(inverse(c.dropMode));
        ASSERT_TRUE(devices.isReady());
        devices.sim().setReply(c.query, c.reply);
        const CliRun stop = runCli({"--port", "COM9", "stop"});
        EXPECT_EQ(stop.exitCode, c.exitCode) << describe(stop);
        ASSERT_TRUE(devices.sim().waitForIdle());
        const std::vector<std::string> received = devices.sim().commands();
        if (c.stop != nullptr) {
            EXPECT_TRUE(contains(received, c.stop)) << describe(stop);
        } else {
            EXPECT_TRUE(allQueries(received)) << describe(stop);
        }
    }
}

namespace {

// The lock files in the system's lock directory that name a process as
// their holder.
QStringList lockFilesOf(qint64 pid) {
    QStringList held;
    for (const char* directory : {"/run/lock", "/var/lock"}) {
        const QDir locks(QString::fromLatin1(directory));
        for (const QString& name : locks.entryList({QStringLiteral("LCK..*")}, QDir::Files)) {
            QFile file(locks.filePath(name));
            if (file.open(QIODevice::ReadOnly) &&
                file.readLine(32).trimmed() == QByteArray::number(pid)) {
                held.append(file.fileName());
            }
        }
    }
    return held;
}

} // namespace

// A run over more devices than the limit on open files holds at once (300
// ports against the usual 1024; here 40 against 64) takes them in turns:
// every device ends in its result line, none is called busy, the program
// does not abort, and it leaves no lock file behind. watch, which must
// watch its devices side by side, says for each one beyond the limit that it
// was not opened; with a hard limit above the soft one the program raises
// its soft limit and watches every device.
TEST(DeviceSessionTest, MoreDevicesThanTheOpenFilesLimitEachEndInAResult) {
    constexpr int kDevices = 40;
    std::vector<std::unique_ptr<sim::Simulator>> devices;
    QStringList paths;
    for (int i = 0; i < kDevices; ++i) {
        devices.push_back(std::make_unique<sim::Simulator>(inverse(1)));
        ASSERT_TRUE(devices.back()->start()) << devices.back()->errorText();
        paths.append(QString::fromStdString(devices.back()->slavePath()));
    }
    const QString ports = paths.join(QLatin1Char(','));
    const struct {
        const char* name;
        QStringList arguments;
        OpenFilesLimit limit;
        int exit;
        // The result of every device, or of those beyond the limit.
        const char* result;
    } cases[] = {
        {"save in turns", {"--json", "--port", ports, "save"}, {64, 64}, 0, "saved"},
        {"watch beyond the limit",
         {"--json", "--port", ports, "watch", "--count", "2"},
         {64, 64},
         2,
         "error"},
        {"watch with the soft limit raised",
         {"--json", "--port", ports, "watch", "--count", "2"},
         {64, 4096},
         0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCliWithOpenFilesLimit(c.arguments, c.limit);
        EXPECT_EQ(run.exitCode, c.exit) << describe(run);
        EXPECT_FALSE(run.err.contains("busy")) << describe(run);
        EXPECT_FALSE(run.err.contains("Too many open files")) << describe(run);
        int beyond = 0;
        for (const QString& path : paths) {
            const QJsonObject line = run.lineOf(path.toUtf8().constData());
            ASSERT_FALSE(line.isEmpty()) << path.toStdString() << '\n' << describe(run);
            if (line["result"].toString() == QLatin1String("error")) {
                ++beyond;
                EXPECT_TRUE(line["message"].toString().contains("limit on open files"))
                    << describe(run);
            } else if (c.result != nullptr && std::string_view(c.result) != "error") {
                EXPECT_EQ(line["result"].toString(), QLatin1String(c.result));
            }
        }
        EXPECT_EQ(beyond > 0, c.exit != 0) << describe(run);
        EXPECT_TRUE(lockFilesOf(run.pid).isEmpty()) << lockFilesOf(run.pid).join(' ').toStdString();
    }
    for (const std::unique_ptr<sim::Simulator>& device : devices) {
        ASSERT_TRUE(device->waitForIdle());
    }
}

// A reply that a pause cut short, or one with a NUL inside, is no value:
// export writes nothing, and diff never says the device holds a document
// whose value it did not give.
TEST(DeviceSessionTest, CutOrNulReplyIsNoValueForExportOrDiff) {
    const struct {
        const char* name;
        const char* query;
        std::string reply; // empty: the device's own reply, paused
        const char* said;
    } cases[] = {
        {"drop number paused after its first byte", "?dropnr", "",
         "1 query of the read-back went unanswered"},
        {"lead time with a NUL", "?leadtime",
         std::string("3\0"
                     "00",
                     4),
         "answered leadTime with \"3\\x0000\""},
        {"time base with a NUL", "?timebase",
         std::string("0.1\0"
                     "00000",
                     9),
         "answered timeBase with \"0.1\\x0000000\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        ASSERT_TRUE(devices.sim().setValue("dropnr", "44"));
        ASSERT_TRUE(devices.sim().setValue("leadtime", "3"));
        ASSERT_TRUE(devices.sim().setValue("timebase", "0.1"));
        QTemporaryDir dir;
        const QString approved = dir.filePath(QStringLiteral("approved.json"));
        ASSERT_EQ(runCli({"--port", "COM9", "export", "-o", approved}).exitCode, 0);

        if (c.reply.empty()) {
            // "4", 150 ms of nothing, then "4\r".
            devices.sim().pauseReply(c.query, 150);
        } else {
            devices.sim().setReply(c.query, c.reply);
        }
        const QString again = dir.filePath(QStringLiteral("again.json"));
        const CliRun exported = runCli({"--port", "COM9", "export", "-o", again});
        EXPECT_EQ(exported.exitCode, 2) << describe(exported);
        EXPECT_TRUE(exported.err.contains(c.said)) << describe(exported);
        EXPECT_FALSE(QFile::exists(again));

        const CliRun diff = runCli({"--port", "COM9", "diff", approved});
        EXPECT_EQ(diff.exitCode, 2) << describe(diff);
        EXPECT_FALSE(diff.out.contains("holds the document")) << describe(diff);
        EXPECT_TRUE(diff.err.contains(c.said)) << describe(diff);
    }
}

// The version line is kept whole: a NUL inside is shown, escaped, not taken
// for its end.
TEST(DeviceSessionTest, FirmwareLineIsNotCutAtANul) {
    sim::Options options = inverse(1);
    options.versionReply = std::string("Nolvane Dispenser Firmware 1.07,HW2\0-rev9", 41);
    SimulatedDevice devices(options);
    ASSERT_TRUE(devices.isReady());
    const CliRun show = runCli({"--port", "COM9", "show"});
    EXPECT_TRUE(show.out.contains("HW2\\x00-rev9")) << describe(show);
}
