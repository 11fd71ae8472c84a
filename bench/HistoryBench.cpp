#include "HistoryBench.h"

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
#include <sys/resource.h>
#include <variant>

namespace {

constexpr int kRecords = 100000;
constexpr int kAppendsPerRun = 20;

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

// The history of kRecords chained records, written in one go: its lines are
// the appends', without a sync each.
bool buildHistory(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QString prev = firstHistoryPrev();
    for (int i = 0; i < kRecords; ++i) {
        HistoryRecord record = benchRecord();
        record.prev = prev;
        const QByteArray line = historyRecordLine(record);
        prev = historyLineHash(line);
        file.write(line + '\n');
    }
    return file.flush();
}

} // namespace

std::vector<Figure> measureHistory(int runs) {
    QTemporaryDir dir;
    const HistoryLocation location{false, dir.filePath(QStringLiteral("history.jsonl")), false};
    if (!buildHistory(location.path)) {
        std::printf("history: the benchmark's history could not be written\n");
        return {};
    }
    Figure append("history: one append to 100 000 records (locked, synced)", "ms");
    Figure verify("history: --verify of 100 000 records", "ms");
    Figure read("history: read and parse 100 000 records", "ms");
    Figure memory("history: peak memory after reading and verifying", "MiB");
    const double startMiB = peakResidentMiB();
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < kAppendsPerRun; ++i) {
            HistoryRecord record = benchRecord();
            QElapsedTimer clock;
            clock.start();
            if (appendHistoryRecord(location, record)) {
                std::printf("history: an append failed\n");
                return {};
            }
            append.values.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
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
                  " appends a run; the sync is most of it, the file's size none";
    return {append, verify, read, memory};
}
