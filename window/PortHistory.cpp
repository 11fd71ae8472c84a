#include "window/PortHistory.h"

#include "device/PortSurvey.h"
#include "device/PrintableText.h"
#include "history/HistoryLocation.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "serial/PortsFile.h"
#include "window/AppContext.h"
#include "window/TextTable.h"

#include <deque>
#include <variant>

namespace {

QString printable(const QString& text) {
    return printableText(text.toStdString());
}

} // namespace

PortHistory portHistory(const AppContext& ctx) {
    PortHistory history;
    const HistoryLocation location = historyLocation();
    if (location.off) {
        history.problem = QString::fromUtf8(ctx.text(TXT_HISTORY_OFF));
        return history;
    }
    HistoryReader reader;
    std::optional<QString> reason = reader.open(location.path, true);
    const QString port = QStringLiteral("COM%1").arg(ctx.appState.portNumber);
    const QString device =
        deviceOf(resolveComPort(loadPortsFile(), ctx.appState.portNumber).target);
    std::deque<HistoryRow> rows;
    while (!reason) {
        const std::optional<HistoryLine> line = reader.next();
        if (!line) {
            break;
        }
        const auto parsed = line->overlong || !line->ended
                                ? std::variant<HistoryRecord, QString>(QString())
                                : parseHistoryRecord(line->bytes);
        const HistoryRecord* record = std::get_if<HistoryRecord>(&parsed);
        if (record == nullptr) {
            ++history.skipped;
            continue;
        }
        if (!recordConcerns(*record, port, device)) {
            continue;
        }
        rows.push_back(HistoryRow{record->time, printable(record->user), printable(record->program),
                                  historyActionName(record->action),
                                  historyResultName(record->result), settingsChanges(*record)});
        if (rows.size() > kShownHistoryRows) {
            rows.pop_front();
        }
    }
    if (!reason && !reader.error().isEmpty()) {
        reason = reader.error();
    }
    if (reason) {
        history.problem = QString::fromUtf8(ctx.text(TXT_HISTORY_NOT_READ))
                              .replace(QStringLiteral("{reason}"), *reason);
    }
    history.rows.assign(rows.begin(), rows.end());
    return history;
}
