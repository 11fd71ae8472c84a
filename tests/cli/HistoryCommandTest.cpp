#include "clisupport/CliProcess.h"
#include "history/HistoryRecord.h"
#include "support/SimulatedDevice.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace {

// The command line's environment with the history at path.
QProcessEnvironment historyAt(const QString& path) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOLVANE_HISTORY"), path);
    return environment;
}

std::vector<HistoryRecord> recordsIn(const QString& path) {
    QFile file(path);
    std::vector<HistoryRecord> records;
    if (!file.open(QIODevice::ReadOnly)) {
        return records;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const auto parsed = parseHistoryRecord(line);
        EXPECT_TRUE(std::holds_alternative<HistoryRecord>(parsed)) << line.toStdString();
        if (const auto* record = std::get_if<HistoryRecord>(&parsed)) {
            records.push_back(*record);
        }
    }
    return records;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every command that changes a device writes a record before it and its
// outcome after, with the same id; a query writes none.
TEST(HistoryCommandTest, EveryChangeIsRecordedBeforeAndAfterAndQueriesAreNot) {
    QTemporaryDir dir;
    const QString document = writeFile(dir, "doc.json", manualDocument(R"("operatingMode": 1,
        "dropMode": 1, "dropNr": 44, "leadTime": 3, "timeBase": 0.1, "initSystem": 1)"));
    const struct {
        QStringList arguments;
        HistoryAction action;
        bool before;
        bool after;
        bool saved;
    } cases[] = {
        {{"apply", document, "--save"}, HistoryAction::Apply, true, true, true},
        {{"set", "dropNr=12"}, HistoryAction::Set, true, true, false},
        {{"save"}, HistoryAction::Save, false, false, true},
        {{"zero"}, HistoryAction::Zero, false, false, false},
        {{"start"}, HistoryAction::Start, true, false, false},
        {{"stop"}, HistoryAction::Stop, false, false, false},
        {{"factory-reset", "--yes"}, HistoryAction::FactoryReset, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        const QString path = dir.filePath(QStringLiteral("h-%1.jsonl").arg(c.arguments[0]));
        const CliRun run = runCli(QStringList{"--port", "COM9"} + c.arguments, historyAt(path));
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        const std::vector<HistoryRecord> records = recordsIn(path);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].id, records[1].id);
        EXPECT_EQ(records[0].action, c.action);
        EXPECT_EQ(records[0].result, HistoryResult::Started);
        EXPECT_EQ(records[0].port, QStringLiteral("COM9"));
        EXPECT_TRUE(records[0].target.endsWith(QStringLiteral("ttyUSB0")) ||
                    records[0].target.startsWith(QStringLiteral("/dev/pts/")))
            << records[0].target.toStdString();
        EXPECT_EQ(records[0].firmware, QStringLiteral("Nolvane Dispenser Firmware 1.07,HW2"));
        EXPECT_EQ(records[0].program, QStringLiteral("nolvane-cli"));
        EXPECT_EQ(records[1].result, HistoryResult::Done);
        EXPECT_EQ(records[1].sent, records[1].planned);
        EXPECT_EQ(records[1].before.has_value(), c.before);
        EXPECT_EQ(records[1].after.has_value(), c.after);
        EXPECT_EQ(records[1].saved, c.saved);
    }
    SimulatedDevice devices(inverse(1));
    const QString path = dir.filePath(QStringLiteral("queries.jsonl"));
    for (const QStringList& query :
         {QStringList{"show"}, QStringList{"export"}, QStringList{"diff", document},
          QStringList{"apply", document, "--dry-run"}}) {
        runCli(QStringList{"--port", "COM9"} + query, historyAt(path));
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A record that cannot be written stops the change before a byte of it is
// sent; --no-history makes it without one.
TEST(HistoryCommandTest, AnUnwritableHistoryStopsTheChangeUnlessNoHistory) {
    QTemporaryDir dir;
    for (const QStringList& change : {QStringList{"set", "dropNr=12"}, QStringList{"zero"},
                                      QStringList{"factory-reset", "--yes"}}) {
        SCOPED_TRACE(change.join(' ').toStdString());
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        const CliRun run = runCli(QStringList{"--port", "COM9"} + change, historyAt(dir.path()));
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_TRUE(run.err.contains("COM9: change history not written: " + dir.path().toUtf8() +
                                     " is a directory, not a regular file; nothing sent"))
            << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_TRUE(allQueries(devices.sim().commands())) << devices.sim().received();

        const CliRun without =
            runCli(QStringList{"--port", "COM9", "--no-history"} + change, historyAt(dir.path()));
        EXPECT_EQ(without.exitCode, 0) << describe(without);
    }
}

// A file size limit makes the write fail rather than end the program: said,
// exit 1, nothing sent, and the history as it was.
TEST(HistoryCommandTest, AHistoryThatCannotGrowIsSaidAndNothingSent) {
    QTemporaryDir dir;
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_EQ(runCli({"--port", "COM9", "zero"}, historyAt(path)).exitCode, 0);
    const QByteArray before = fileBytes(path);
    ASSERT_TRUE(devices.sim().waitForIdle());
    const size_t commandsBefore = devices.sim().commands().size();
    QProcess process;
    process.setProcessEnvironment(historyAt(path));
    // ulimit -f counts blocks of 512 bytes: the file is larger already.
    process.start(QStringLiteral("/bin/sh"), {"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", cliPath(),
                                              "--port", "COM9", "set", "dropNr=12"});
    ASSERT_TRUE(process.waitForFinished(kCliRunLimitMs));
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains("File too large; nothing sent")) << err.toStdString();
    EXPECT_EQ(fileBytes(path), before);
    ASSERT_TRUE(devices.sim().waitForIdle());
    const std::vector<std::string> commands = devices.sim().commands();
    EXPECT_TRUE(allQueries({commands.begin() + static_cast<long>(commandsBefore), commands.end()}));
}

// A history that takes the record before the change but not its outcome (a
// file size limit between the two): the change is made, and the lost outcome
// is said, exit 1, never a silent success; the history holds the first
// record whole.
TEST(HistoryCommandTest, AnOutcomeThatCannotBeWrittenIsSaid) {
    QTemporaryDir dir;
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    QProcess process;
    process.setProcessEnvironment(historyAt(path));
    // Two blocks of 512 bytes: room for the first record, not for both.
    process.start(QStringLiteral("/bin/sh"), {"-c", "ulimit -f 2 && exec \"$0\" \"$@\"", cliPath(),
                                              "--port", "COM9", "set", "dropNr=12"});
    ASSERT_TRUE(process.waitForFinished(kCliRunLimitMs));
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains("COM9: change history: the outcome of the change was not written: "))
        << err.toStdString();
    EXPECT_TRUE(err.contains("File too large")) << err.toStdString();
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_EQ(devices.sim().state().dropNr, 12);
    const std::vector<HistoryRecord> records = recordsIn(path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, HistoryResult::Started);
    EXPECT_EQ(runCli({"history", "--verify"}, historyAt(path)).exitCode, 0);
}

// history prints the records oldest first, of one port or from a time on,
// as text or as the file's own lines; a line that is no record is named and
// skipped; --verify says whether the chain holds.
TEST(HistoryCommandTest, ListsFiltersAndVerifies) {
    QTemporaryDir dir;
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    devices.addDevice(10, inverse(1));
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_EQ(runCli({"--port", "COM9", "set", "dropNr=12"}, historyAt(path)).exitCode, 0);
    ASSERT_EQ(runCli({"--port", "COM10", "zero"}, historyAt(path)).exitCode, 0);

    CliRun run = runCli({"history"}, historyAt(path));
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << describe(run);
    EXPECT_TRUE(lines[0].contains(" nolvane-cli COM9 set started 0/")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(" nolvane-cli COM9 set done ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(" -> 12")) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].contains(" COM10 zero done 1/1")) << lines[3].toStdString();

    run = runCli({"history", "--port", "COM10", "--json"}, historyAt(path));
    lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << describe(run);
    EXPECT_EQ(lines[0] + '\n' + lines[1] + '\n',
              fileBytes(path).mid(fileBytes(path).indexOf(lines[0])));
    // The device reached, named by its path: COM9's records.
    const QString reached = recordsIn(path).at(0).target;
    run = runCli({"history", "--port", reached}, historyAt(path));
    lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << describe(run);
    EXPECT_TRUE(lines[0].contains(" COM9 set ") && lines[1].contains(" COM9 set "))
        << describe(run);
    EXPECT_EQ(runCli({"history", "--since", "2999-01-01"}, historyAt(path)).out, "");
    EXPECT_EQ(runCli({"history", "--since", "2000-01-01T00:00Z"}, historyAt(path)).out.count('\n'),
              4);

    run = runCli({"history", "--verify"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(run.out.contains("intact, 4 records")) << describe(run);

    QByteArray edited = fileBytes(path);
    edited.replace("\"zero\"", "\"stop\"");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write("garbage \x1b[31m\n");
    }
    run = runCli({"history"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 3) << describe(run);
    EXPECT_EQ(run.out.count('\n'), 4);
    EXPECT_TRUE(run.err.contains(": line 5 skipped: not JSON")) << describe(run);
    run = runCli({"history", "--verify", "--json"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 3) << describe(run);
    EXPECT_EQ(run.jsonLines().at(0)["line"].toInt(), 5) << describe(run);

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(edited);
    }
    run = runCli({"history", "--verify"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 3) << describe(run);
    EXPECT_TRUE(run.err.contains("line 4 breaks the history: prev is not the hash of line 3"))
        << describe(run);

    run = runCli({"history", "--verify"}, historyAt(dir.filePath(QStringLiteral("none"))));
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    run = runCli({"history"}, historyAt(QStringLiteral("off")));
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_TRUE(run.err.contains("the change history is off")) << describe(run);
    run = runCli({"history", "--since", "yesterday"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 1) << describe(run);
}

// restore sends what the device held before the change, by apply's rules,
// and is recorded itself; it refuses a device that changed since, a change
// that left no outcome (a process killed before it wrote one), and a change
// on another firmware, unless --force.
TEST(HistoryCommandTest, RestoreSendsTheConfigurationBeforeAChangeAndRefusesAStaleOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    {
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        ASSERT_TRUE(devices.sim().waitForIdle());
        const uint32_t original = devices.sim().state().dropNr;
        ASSERT_NE(original, 12u);
        ASSERT_EQ(runCli({"--port", "COM9", "set", "dropNr=12"}, historyAt(path)).exitCode, 0);
        const HistoryRecord change = recordsIn(path).at(0);

        CliRun run = runCli({"--port", "COM9", "restore", "--dry-run"}, historyAt(path));
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        EXPECT_TRUE(run.out.contains(QByteArray("!dropnr ") + QByteArray::number(original)))
            << describe(run);
        run = runCli({"--port", "COM9", "restore", change.id, "--save"}, historyAt(path));
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_EQ(devices.sim().state().dropNr, original);
        EXPECT_EQ(devices.sim().state().saved.dropNr, original);
        const std::vector<HistoryRecord> records = recordsIn(path);
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[3].action, HistoryAction::Restore);
        EXPECT_EQ(records[3].result, HistoryResult::Done);
        EXPECT_TRUE(records[3].saved);

        // Changed since, without a record: the change's after is no longer
        // what the device holds.
        ASSERT_EQ(runCli({"--port", "COM9", "--no-history", "set", "dropNr=30"}).exitCode, 0);
        const size_t sentBefore = devices.sim().commands().size();
        run = runCli({"--port", "COM9", "restore", change.id}, historyAt(path));
        EXPECT_EQ(run.exitCode, 4) << describe(run);
        EXPECT_TRUE(run.err.contains("changed since change " + change.id.toUtf8() +
                                     " (dropNr 12 -> 30); --force restores anyway"))
            << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        const std::vector<std::string> commands = devices.sim().commands();
        EXPECT_TRUE(allQueries({commands.begin() + static_cast<long>(sentBefore), commands.end()}));
        run = runCli({"--port", "COM9", "restore", change.id, "--force"}, historyAt(path));
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_EQ(devices.sim().state().dropNr, original);

        run = runCli({"--port", "COM9", "restore", "000000000000"}, historyAt(path));
        EXPECT_EQ(run.exitCode, 4) << describe(run);
        EXPECT_TRUE(run.err.contains("holds no change 000000000000")) << describe(run);
    }
    // The outcome of the last change lost, as when the process was killed
    // after the change: the chain still holds, the change shows as started,
    // and restore cannot tell what it left.
    QByteArray bytes = fileBytes(path);
    bytes.chop(1);
    bytes = bytes.left(bytes.lastIndexOf('\n') + 1);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    EXPECT_EQ(runCli({"history", "--verify"}, historyAt(path)).exitCode, 0);
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    CliRun run = runCli({"--port", "COM9", "restore"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 4) << describe(run);
    EXPECT_TRUE(run.err.contains("holds no configuration after it")) << describe(run);

    // Another firmware: refused unless --force.
    SimulatedDevice other(answering("Nolvane Dispenser Firmware 1.08,HW3"), 11);
    ASSERT_TRUE(other.isReady());
    ASSERT_EQ(runCli({"--port", "COM11", "--no-history", "zero"}).exitCode, 0);
    QByteArray moved = fileBytes(path);
    moved.replace("\"port\":\"COM9\"", "\"port\":\"COM11\"");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(moved);
    }
    run = runCli({"--port", "COM11", "restore", recordsIn(path).at(0).id}, historyAt(path));
    EXPECT_EQ(run.exitCode, 4) << describe(run);
    EXPECT_TRUE(run.err.contains("was made on firmware \"Nolvane Dispenser Firmware 1.07,HW2\", "
                                 "the device has \"Nolvane Dispenser Firmware 1.08,HW3\""))
        << describe(run);
}

namespace {

// Whether the device has taken the transfer of dropNr=12 whole and the
// read-back after it has begun: the first query after the setting.
bool readBackBegun(const std::vector<std::string>& commands) {
    const auto setting = std::find(commands.begin(), commands.end(), "!dropnr 12");
    return setting != commands.end() &&
           std::find(setting, commands.end(), "?version") != commands.end();
}

} // namespace

// The program killed in the middle of a change: after its first record, as
// the transfer goes out, and after the transfer, while it reads the device
// back for the outcome. Either way the history holds the record before the
// change and no outcome, every line whole, the chain intact; the next change
// goes on from it, and restore cannot tell what the change left.
TEST(HistoryCommandTest, AProgramKilledDuringAChangeLeavesItsFirstRecordWhole) {
    const struct {
        const char* when;
        std::function<bool(const QString& path, const sim::Simulator& device)> reached;
        bool taken;
    } cases[] = {
        {"after the record, before the change",
         [](const QString& path, const sim::Simulator&) { return fileBytes(path).endsWith('\n'); },
         false},
        {"after the change, before the outcome",
         [](const QString&, const sim::Simulator& device) {
             return readBackBegun(device.commands());
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        sim::Options slow = inverse(1);
        // Slow replies keep the transfer and the read-back going long enough
        // to kill the program at either point.
        slow.latencyMs = 150;
        SimulatedDevice devices(slow);
        ASSERT_TRUE(devices.isReady());
        QProcess process;
        process.setProcessEnvironment(historyAt(path));
        process.start(cliPath(), {"--port", "COM9", "set", "dropNr=12"});
        ASSERT_TRUE(process.waitForStarted(kCliRunLimitMs));
        QElapsedTimer clock;
        clock.start();
        while (!c.reached(path, devices.sim()) && clock.elapsed() < kCliRunLimitMs) {
            QTest::qWait(5);
        }
        process.kill();
        ASSERT_TRUE(process.waitForFinished(kCliRunLimitMs));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit);
        if (c.taken) {
            EXPECT_EQ(devices.sim().state().dropNr, 12);
        }

        std::vector<HistoryRecord> records = recordsIn(path);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].result, HistoryResult::Started);
        CliRun run = runCli({"history", "--verify"}, historyAt(path));
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        run = runCli({"history"}, historyAt(path));
        EXPECT_TRUE(run.out.contains(" set started 0/")) << describe(run);

        // The replies to the killed program's last queries are let out first.
        ASSERT_TRUE(devices.sim().waitForIdle());
        QTest::qWait(500);
        run = runCli({"--port", "COM9", "restore"}, historyAt(path));
        EXPECT_EQ(run.exitCode, 4) << describe(run);
        EXPECT_TRUE(run.err.contains("holds no configuration after it")) << describe(run);
        const CliRun next = runCli({"--port", "COM9", "zero"}, historyAt(path));
        ASSERT_EQ(next.exitCode, 0) << describe(next);
        records = recordsIn(path);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(runCli({"history", "--verify"}, historyAt(path)).exitCode, 0);
    }
}

// A change made while the device had another type: restore refuses it, and
// since it would change the type, --force alone does not restore it either
// (apply's rule); --force with --change-type does.
TEST(HistoryCommandTest, RestoreToAnotherDeviceTypeNeedsChangeTypeBesidesForce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    ASSERT_EQ(runCli({"--port", "COM9", "set", "dropNr=12"}, historyAt(path)).exitCode, 0);
    const QString id = recordsIn(path).at(0).id;
    const QString upright = writeFile(dir, "upright.json", manualDocument(R"("operatingMode": 0,
        "dropMode": 0, "dropNr": 7, "initSystem": 0)"));
    ASSERT_EQ(
        runCli({"--port", "COM9", "--no-history", "apply", upright, "--change-type"}).exitCode, 0);
    ASSERT_TRUE(devices.sim().waitForIdle());
    ASSERT_EQ(devices.sim().state().operatingMode, 0);

    CliRun run = runCli({"--port", "COM9", "restore", id}, historyAt(path));
    EXPECT_EQ(run.exitCode, 4) << describe(run);
    EXPECT_TRUE(run.err.contains("was made on device type inverse, the device is upright; "
                                 "--force --change-type restores anyway"))
        << describe(run);
    run = runCli({"--port", "COM9", "restore", id, "--force"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 4) << describe(run);
    EXPECT_TRUE(run.err.contains("give --change-type")) << describe(run);
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_EQ(devices.sim().state().operatingMode, 0);

    run = runCli({"--port", "COM9", "restore", id, "--force", "--change-type"}, historyAt(path));
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_EQ(devices.sim().state().operatingMode, 1);
    EXPECT_EQ(static_cast<int64_t>(devices.sim().state().dropNr),
              static_cast<int64_t>(recordsIn(path).at(0).before->dropNr));
}

// Where the history goes: the file NOLVANE_HISTORY names, else under
// $XDG_STATE_HOME, else under ~/.local/state (also for a relative
// XDG_STATE_HOME, which the base directory rules make invalid), with the
// default's folders made; NOLVANE_HISTORY=off writes none at all.
TEST(HistoryCommandTest, TheHistoryIsWhereTheEnvironmentSays) {
    const struct {
        const char* what;
        const char* named;
        const char* stateHome;
        const char* expected;
    } cases[] = {
        {"NOLVANE_HISTORY", "lab/history.jsonl", "state", "lab/history.jsonl"},
        {"XDG_STATE_HOME", nullptr, "state", "state/nolvane/history.jsonl"},
        {"no XDG_STATE_HOME", nullptr, nullptr, "home/.local/state/nolvane/history.jsonl"},
        {"a relative XDG_STATE_HOME", nullptr, "relative",
         "home/.local/state/nolvane/history.jsonl"},
        {"off", "off", "state", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lab")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        // The device first: it names its folder in the environment.
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("NOLVANE_HISTORY"));
        environment.remove(QStringLiteral("XDG_STATE_HOME"));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        if (c.named != nullptr) {
            environment.insert(QStringLiteral("NOLVANE_HISTORY"),
                               QString::fromLatin1(c.named) == QLatin1String("off")
                                   ? QStringLiteral("off")
                                   : dir.filePath(QLatin1String(c.named)));
        }
        if (c.stateHome != nullptr) {
            environment.insert(QStringLiteral("XDG_STATE_HOME"),
                               QString::fromLatin1(c.stateHome) == QLatin1String("relative")
                                   ? QStringLiteral("state")
                                   : dir.filePath(QLatin1String(c.stateHome)));
        }
        const CliRun run = runCli({"--port", "COM9", "zero"}, environment);
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        // Every file the change left in the folder.
        QStringList written;
        QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            written << QDir(dir.path()).relativeFilePath(files.next());
        }
        EXPECT_EQ(written,
                  c.expected != nullptr ? QStringList{QLatin1String(c.expected)} : QStringList{});
        if (c.expected != nullptr) {
            EXPECT_EQ(recordsIn(dir.filePath(QLatin1String(c.expected))).size(), 2u);
        }
    }
}
