#include "cli/ChangeHistory.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "device/PrintableText.h"
#include "history/HistoryReader.h"
#include "history/HistoryVerification.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <variant>

namespace {

QString printable(const QString& text) {
    return printableText(text.toStdString());
}

// A record as one line: id, time, user, program, port, action, result, the
// commands sent of those planned, "saved", the settings changed. What came
// from outside (names, the port) is printed with its controls escaped.
QString recordLine(const HistoryRecord& record) {
    QStringList parts{record.id,
                      record.time,
                      printable(record.user),
                      printable(record.program),
                      printable(record.port),
                      historyActionName(record.action),
                      historyResultName(record.result),
                      QStringLiteral("%1/%2").arg(record.sent).arg(record.planned)};
    if (record.saved) {
        parts << QStringLiteral("saved");
    }
    const QString changed = settingsChanges(record);
    if (!changed.isEmpty()) {
        parts << changed;
    }
    return parts.join(QLatin1Char(' '));
}

bool wanted(const HistoryRecord& record, const Invocation& invocation) {
    if (!invocation.ports.empty() &&
        std::none_of(invocation.ports.begin(), invocation.ports.end(),
                     [&record](const Target& target) { return recordConcerns(record, target); })) {
        return false;
    }
    return !invocation.since.isValid() ||
           QDateTime::fromString(record.time, Qt::ISODateWithMs) >= invocation.since;
}

int verify(CommandContext& context, const QString& path) {
    const HistoryVerification check = verifyHistory(path);
    switch (check.outcome) {
    case HistoryVerification::Outcome::Intact:
        context.output.result(text(Text::HistoryIntact).arg(path).arg(check.records),
                              QJsonObject{{QStringLiteral("result"), QStringLiteral("intact")},
                                          {QStringLiteral("file"), path},
                                          {QStringLiteral("records"), check.records},
                                          {QStringLiteral("exit"), kDone}});
        return kDone;
    case HistoryVerification::Outcome::Broken: {
        const QString message =
            text(Text::HistoryBroken).arg(path).arg(check.line).arg(check.reason);
        context.output.message(message);
        if (context.output.json()) {
            context.output.result(QString(),
                                  QJsonObject{{QStringLiteral("result"), QStringLiteral("broken")},
                                              {QStringLiteral("file"), path},
                                              {QStringLiteral("line"), check.line},
                                              {QStringLiteral("reason"), check.reason},
                                              {QStringLiteral("records"), check.records},
                                              {QStringLiteral("exit"), kNotTaken},
                                              {QStringLiteral("message"), message}});
        }
        return kNotTaken;
    }
    case HistoryVerification::Outcome::Unreadable:
        break;
    }
    return context.output.error(kUsageError, text(Text::HistoryNotRead).arg(check.reason));
}

} // namespace

int runHistory(CommandContext& context) {
    const HistoryLocation location = historyLocation();
    if (location.off) {
        return context.output.error(kUsageError, text(Text::HistoryOff));
    }
    if (context.invocation.verify) {
        return verify(context, location.path);
    }
    HistoryReader reader;
    if (const std::optional<QString> reason = reader.open(location.path, true)) {
        return context.output.error(kUsageError, text(Text::HistoryNotRead).arg(*reason));
    }
    if (!QFile::exists(location.path)) {
        context.output.message(text(Text::HistoryMissing).arg(location.path));
        return kDone;
    }
    int status = kDone;
    const auto skipped = [&](qint64 line, const QString& reason) {
        context.output.message(
            text(Text::HistoryLineSkipped).arg(location.path).arg(line).arg(reason));
        status = kNotTaken;
    };
    while (const std::optional<HistoryLine> line = reader.next()) {
        if (line->overlong) {
            skipped(line->number, QStringLiteral("longer than %1 bytes").arg(kMaxHistoryLineBytes));
            continue;
        }
        if (!line->ended) {
            skipped(line->number, QStringLiteral("cut short without its line end"));
            continue;
        }
        const auto parsed = parseHistoryRecord(line->bytes);
        if (const QString* reason = std::get_if<QString>(&parsed)) {
            skipped(line->number, *reason);
            continue;
        }
        const HistoryRecord& record = std::get<HistoryRecord>(parsed);
        if (!wanted(record, context.invocation)) {
            continue;
        }
        // Under --json the record as the file holds it, so that its hash can
        // be checked against the next record's prev.
        context.output.write(context.output.json() ? line->bytes + '\n'
                                                   : (recordLine(record) + u'\n').toUtf8());
        if (context.output.failed()) {
            return kOutputFailed;
        }
    }
    if (!reader.error().isEmpty()) {
        return context.output.error(kUsageError, text(Text::HistoryNotRead).arg(reader.error()));
    }
    return status;
}
