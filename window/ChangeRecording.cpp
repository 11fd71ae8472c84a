#include "window/ChangeRecording.h"

#include "device/PortSurvey.h"
#include "serial/PortsFile.h"
#include "window/AppContext.h"
#include "window/MainView.h"
#include "window/TextTable.h"

#include <QString>

namespace {

QString withReason(const AppContext& ctx, TextId id, const QString& reason) {
    return QString::fromUtf8(ctx.text(id)).replace(QStringLiteral("{reason}"), reason);
}

} // namespace

std::optional<ChangeRecorder> beginChange(const AppContext& ctx, MainView& view,
                                          HistoryAction action, qint64 planned) {
    HistoryRecord record = newHistoryRecord(QStringLiteral("nolvane-config"), action);
    record.port = QStringLiteral("COM%1").arg(ctx.appState.portNumber);
    record.target = deviceOf(resolveComPort(loadPortsFile(), ctx.appState.portNumber).target);
    record.firmware = QString::fromStdString(ctx.deviceFacts.firmwareText);
    record.before = ctx.deviceSettings;
    record.planned = planned;
    ChangeRecorder recorder(historyLocation(), std::move(record));
    if (const std::optional<QString> reason = recorder.begin()) {
        const QByteArray question = withReason(ctx, TXT_HISTORY_NOT_WRITTEN, *reason).toUtf8();
        if (!view.ask(question.constData(), ctx.text(TXT_HISTORY_TITLE))) {
            return std::nullopt;
        }
        return ChangeRecorder(HistoryLocation{true, QString(), false}, recorder.record());
    }
    return recorder;
}

void finishChange(const AppContext& ctx, MainView& view, ChangeRecorder& change,
                  HistoryResult result, qint64 sent, bool saved,
                  std::optional<DeviceSettings> after) {
    if (const std::optional<QString> reason = change.finish(result, sent, saved, after)) {
        const QByteArray message =
            withReason(ctx, TXT_HISTORY_OUTCOME_NOT_WRITTEN, *reason).toUtf8();
        view.report(message.constData(), ctx.text(TXT_HISTORY_TITLE));
    }
}

void finishOneCommand(const AppContext& ctx, MainView& view, ChangeRecorder& change) {
    // These commands have no answer to check: a port that is gone is the one
    // sign that the device did not get it.
    const bool reached = ctx.serialLink.isOpen() && !ctx.serialLink.portLost();
    finishChange(ctx, view, change, reached ? HistoryResult::Done : HistoryResult::Failed,
                 reached ? 1 : 0, false);
}
