#include "history/HistoryVerification.h"

#include "history/HistoryChain.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"

#include <variant>

HistoryVerification verifyHistory(const QString& path) {
    using Outcome = HistoryVerification::Outcome;
    HistoryReader reader;
    if (const std::optional<QString> reason = reader.open(path, false)) {
        return HistoryVerification{Outcome::Unreadable, 0, 0, *reason};
    }
    HistoryVerification check;
    QString expected = firstHistoryPrev();
    const auto broken = [&check](qint64 line, const QString& reason) {
        check.outcome = Outcome::Broken;
        check.line = line;
        check.reason = reason;
        return check;
    };
    while (const std::optional<HistoryLine> line = reader.next()) {
        if (line->overlong) {
            return broken(
                line->number,
                QStringLiteral("longer than %1 bytes: no record").arg(kMaxHistoryLineBytes));
        }
        if (!line->ended) {
            return broken(line->number,
                          QStringLiteral("cut short without its line end: an append that did "
                                         "not finish"));
        }
        const auto parsed = parseHistoryRecord(line->bytes);
        if (const QString* reason = std::get_if<QString>(&parsed)) {
            // A crash during an append leaves the start of a record, which
            // the next append ends with a line end and chains to: said as
            // such, since nobody edited it.
            if (line->bytes.startsWith("{\"id\":\"") && !line->bytes.endsWith('}')) {
                if (const std::optional<HistoryLine> after = reader.next(); after && after->ended) {
                    const auto next = parseHistoryRecord(after->bytes);
                    const HistoryRecord* record = std::get_if<HistoryRecord>(&next);
                    if (record != nullptr && record->prev == historyLineHash(line->bytes)) {
                        return broken(line->number,
                                      QStringLiteral("a record cut short by an append that did "
                                                     "not finish (a crash); line %1 goes on from "
                                                     "it")
                                          .arg(after->number));
                    }
                }
            }
            return broken(line->number, QStringLiteral("no valid record: ") + *reason);
        }
        if (std::get<HistoryRecord>(parsed).prev != expected) {
            return broken(line->number,
                          line->number == 1
                              ? QStringLiteral("prev is not the hash of the empty string: the "
                                               "lines before it were removed")
                              : QStringLiteral("prev is not the hash of line %1: a line was "
                                               "edited, removed, inserted or moved")
                                    .arg(line->number - 1));
        }
        expected = historyLineHash(line->bytes);
        ++check.records;
    }
    if (!reader.error().isEmpty()) {
        return HistoryVerification{Outcome::Unreadable, check.records, 0, reader.error()};
    }
    return check;
}
