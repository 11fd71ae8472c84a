#include "bench/HistoryBench.h"

#include "history/HistoryAppend.h"
#include "history/HistoryChain.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "history/HistoryVerification.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

extern char** environ;

namespace {

constexpr int kRecords = 100000;
// The large history whose read shows that memory stays bounded: ten times
// the records, some 700 MB.
constexpr int kLargeRecords = 1000000;
constexpr int kAppendsPerRun = 20;
// Reading the large history takes seconds; fewer runs of it keep the
// benchmark short.
constexpr int kLargeRuns = 3;

HistoryRecord benchRecord() {
    HistoryRecord record = newHistoryRecord(QStringLiteral("nolvane-bench"), HistoryAction::Set);
    record.port = QStringLiteral("COM9");
    record.target = QStringLiteral("/dev/ttyUSB0");
    record.firmware = QStringLiteral("Nolvane Dispenser Firmware 1.07,HW2");
    DeviceSettings settings;
    settings.operatingMode = OperatingMode::Inverse;
    settings.dropMode = DropMode::Interval;
    settings.dropNr = 10;
    settings.leadTime = 5;
    settings.intervalDispense = 20;
    settings.interval = 60;
    settings.timeBase = 0.1;
    record.before = settings;
    settings.dropNr = 44;
    record.after = settings;
    record.planned = 9;
    record.sent = 9;
    record.result = HistoryResult::Done;
    return record;
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A history of count chained records, written in one go: its lines are the
// appends', without a sync each.
bool buildHistory(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QString prev = firstHistoryPrev();
    const HistoryRecord record = benchRecord();
    for (int i = 0; i < count; ++i) {
        HistoryRecord line = record;
        line.prev = prev;
        const QByteArray bytes = historyRecordLine(line);
        prev = historyLineHash(bytes);
        if (file.write(bytes + '\n') < 0) {
            return false;
        }
    }
    return file.flush();
}

// One run of a program, its standard output thrown away: how long it took
// and the most memory it held.
struct ChildFigures {
    double milliseconds = 0;
    // Processor time, user and system: unlike the time on the clock, it
    // hardly grows when the machine is busy with other work.
    double cpuMilliseconds = 0;
    double peakMiB = 0;
    bool succeeded = false;
};

ChildFigures runChild(const QString& program, const QStringList& arguments,
                      const QString& history) {
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        storage.push_back(argument.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    QByteArray historyVariable = "NOLVANE_HISTORY=" + QFile::encodeName(history);
    std::vector<char*> environment{historyVariable.data()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "NOLVANE_HISTORY=", 16) != 0) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ChildFigures figures;
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return figures;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        return figures;
    }
    figures.milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    figures.cpuMilliseconds = ms(usage.ru_utime) + ms(usage.ru_stime);
    figures.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    figures.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

std::string sizeNote(const QString& path, int records) {
    return std::to_string(records) + " records, " +
           std::to_string(QFileInfo(path).size() / (1024 * 1024)) + " MiB";
}

// nolvane-cli history, history --json and history --verify on the history
// at path: their times and peak memory, a figure each.
void measureCommandLine(std::vector<Figure>& figures, const QString& cli, const QString& path,
                        int records, int runs) {
    const struct {
        const char* name;
        QStringList arguments;
    } commands[] = {
        {"history", {QStringLiteral("history")}},
        {"history --json", {QStringLiteral("history"), QStringLiteral("--json")}},
        {"history --verify", {QStringLiteral("history"), QStringLiteral("--verify")}},
    };
    const std::string size = sizeNote(path, records);
    for (const auto& command : commands) {
        Figure time(std::string("history: nolvane-cli ") + command.name + ", " +
                        std::to_string(records) + " records",
                    "ms");
        Figure cpu(std::string("history: nolvane-cli ") + command.name + " processor time, " +
                       std::to_string(records) + " records",
                   "ms");
        Figure memory(std::string("history: nolvane-cli ") + command.name + " peak memory, " +
                          std::to_string(records) + " records",
                      "MiB");
        for (int run = 0; run < runs; ++run) {
            const ChildFigures measured = runChild(cli, command.arguments, path);
            if (!measured.succeeded) {
                std::printf("history: nolvane-cli %s did not succeed on %s\n", command.name,
                            path.toUtf8().constData());
                return;
            }
            time.values.push_back(measured.milliseconds);
            cpu.values.push_back(measured.cpuMilliseconds);
            memory.values.push_back(measured.peakMiB);
        }
        time.note = size + "; standard output to /dev/null";
        memory.note = size + "; the process's largest resident set (the program and Qt included)";
        cpu.note = size + "; user and system time of the process";
        figures.push_back(time);
        figures.push_back(cpu);
        figures.push_back(memory);
    }
}

} // namespace

std::vector<Figure> measureHistory(int runs, const QString& cli) {
    QTemporaryDir dir;
    const HistoryLocation empty{false, dir.filePath(QStringLiteral("empty.jsonl")), false};
    const HistoryLocation location{false, dir.filePath(QStringLiteral("history.jsonl")), false};
    if (!buildHistory(location.path, kRecords)) {
        std::printf("history: the benchmark's history could not be written\n");
        return {};
    }
    Figure fresh("history: one append to a new, short history (locked, synced)", "ms");
    Figure append("history: one append to 100 000 records (locked, synced)", "ms");
    Figure verify("history: --verify of 100 000 records, in process", "ms");
    Figure read("history: read and parse 100 000 records, in process", "ms");
    Figure memory("history: peak memory after reading and verifying, in process", "MiB");
    const double startMiB = peakResidentMiB();
    for (int run = 0; run < runs; ++run) {
        // The same appends to a short history and to the long one, in turns,
        // so that the disk's mood falls on both alike.
        for (int i = 0; i < kAppendsPerRun; ++i) {
            for (const auto& [target, figure] : {std::pair{&empty, &fresh}, {&location, &append}}) {
                HistoryRecord record = benchRecord();
                QElapsedTimer clock;
                clock.start();
                if (appendHistoryRecord(*target, record)) {
                    std::printf("history: an append failed\n");
                    return {};
                }
                figure->values.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            }
        }
        QElapsedTimer clock;
        clock.start();
        const HistoryVerification check = verifyHistory(location.path);
        verify.values.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (check.outcome != HistoryVerification::Outcome::Intact) {
            std::printf("history: the verification found line %lld broken: %s\n",
                        static_cast<long long>(check.line), check.reason.toUtf8().constData());
        }
        clock.restart();
        HistoryReader reader;
        qint64 records = 0;
        if (!reader.open(location.path, false)) {
            while (const std::optional<HistoryLine> line = reader.next()) {
                records += std::holds_alternative<HistoryRecord>(parseHistoryRecord(line->bytes));
            }
        }
        read.values.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        memory.values.push_back(peakResidentMiB());
    }
    memory.note = "before the history figures: " + std::to_string(startMiB) + " MiB; the file: " +
                  std::to_string(QFileInfo(location.path).size() / (1024 * 1024)) + " MiB";
    append.note = "each of " + std::to_string(kAppendsPerRun) +
                  " appends a run; against the short history's figure above, the file's size "
                  "costs nothing: the append reads only the last line";
    fresh.note = "the same appends as below, taken in turns with them";
    std::vector<Figure> figures{fresh, append, verify, read, memory};

    if (QFileInfo(cli).isExecutable()) {
        measureCommandLine(figures, cli, location.path, kRecords + runs * kAppendsPerRun, runs);
        const QString large = dir.filePath(QStringLiteral("large.jsonl"));
        if (buildHistory(large, kLargeRecords)) {
            measureCommandLine(figures, cli, large, kLargeRecords, std::min(runs, kLargeRuns));
        } else {
            std::printf("history: the large history could not be written\n");
        }
        QFile::remove(large);
    } else {
        std::printf("history: no nolvane-cli at %s, its figures left out\n",
                    cli.toUtf8().constData());
    }
    return figures;
}
