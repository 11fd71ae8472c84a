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

TextId actionText(HistoryAction action) {
    switch (action) {
    case HistoryAction::Send:
        return TXT_HISTORY_SEND;
    case HistoryAction::Save:
        return TXT_HISTORY_SAVE;
    case HistoryAction::Apply:
        return TXT_HISTORY_APPLY;
    case HistoryAction::Set:
        return TXT_HISTORY_SET;
    case HistoryAction::Restore:
        return TXT_HISTORY_RESTORE;
    case HistoryAction::Start:
        return TXT_HISTORY_START;
    case HistoryAction::Stop:
        return TXT_HISTORY_STOP;
    case HistoryAction::Zero:
        return TXT_HISTORY_ZERO;
    case HistoryAction::DeviceType:
        return TXT_HISTORY_DEVICE_TYPE;
    case HistoryAction::FactoryReset:
        break;
    }
    return TXT_HISTORY_FACTORY_RESET;
}

TextId resultText(HistoryResult result) {
    switch (result) {
    case HistoryResult::Started:
        return TXT_HISTORY_STARTED;
    case HistoryResult::Done:
        return TXT_HISTORY_DONE;
    case HistoryResult::NotTaken:
        return TXT_HISTORY_NOT_TAKEN;
    case HistoryResult::Failed:
        return TXT_HISTORY_FAILED;
    case HistoryResult::Interrupted:
        break;
    }
    return TXT_HISTORY_INTERRUPTED;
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
                                  QString::fromUtf8(ctx.text(actionText(record->action))),
                                  QString::fromUtf8(ctx.text(resultText(record->result))),
                                  settingsChangeList(*record).join(u'\n')});
        if (rows.size() > kShownHistoryRows) {
            rows.pop_front();
            ++history.older;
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
