#include "cli/ChangeHistory.h"

#include "cli/CliText.h"
#include "device/PortSurvey.h"
#include "history/HistoryReader.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

HistoryLocation locationFor(const Invocation& invocation) {
    return invocation.noHistory ? HistoryLocation{true, QString(), false} : historyLocation();
}

HistoryResult resultOf(int status) {
    if (status == kDone) {
        return HistoryResult::Done;
    }
    if (status == kNotTaken) {
        return HistoryResult::NotTaken;
    }
    if (status >= kInterruptedBase) {
        return HistoryResult::Interrupted;
    }
    return HistoryResult::Failed;
}

} // namespace

std::optional<DeviceSettings> settingsRead(const device::Configuration& configuration) {
    if (configuration.unanswered > 0 || device::firstInvalidReply(configuration) != nullptr) {
        return std::nullopt;
    }
    return configuration.settings;
}

PendingChange::PendingChange(const CommandContext& context, const DeviceSession& session,
                             HistoryAction action, std::optional<DeviceSettings> before)
    : context_(context), target_(session.target),
      recorder_(locationFor(context.invocation),
                newHistoryRecord(QCoreApplication::applicationName(), action)) {
    HistoryRecord& record = recorder_.record();
    record.port = session.target.label;
    record.target = deviceOf(session.target.port);
    record.firmware = QString::fromStdString(session.identification.versionLine);
    record.before = std::move(before);
}

int PendingChange::begin(qint64 planned) {
    recorder_.record().planned = planned;
    if (const std::optional<QString> reason = recorder_.begin()) {
        return fail(context_, target_, kUsageError,
                    text(Text::HistoryNotWritten).arg(target_.label, *reason));
    }
    begun_ = true;
    return kDone;
}

int PendingChange::finish(int status) {
    if (!begun_) {
        return status;
    }
    begun_ = false;
    if (const std::optional<QString> reason =
            recorder_.finish(resultOf(status), sent_, saved_, after_)) {
        context_.output.message(text(Text::HistoryOutcomeNotWritten).arg(target_.label, *reason));
        return std::max(status, static_cast<int>(kOutputFailed));
    }
    return status;
}

DeviceAction recorded(const CommandContext& context, HistoryAction action, Reading reading,
                      DeviceAction body) {
    return [&context, action, reading, body = std::move(body)](DeviceSession& session) {
        std::optional<DeviceSettings> before;
        if (reading == Reading::Configuration) {
            before = settingsRead(session.configuration);
        } else if (action == HistoryAction::FactoryReset && !context.invocation.noHistory) {
            before = settingsRead(device::readConfiguration(session.link));
        }
        PendingChange change(context, session, action, before);
        if (const int refused = change.begin(1); refused != kDone) {
            return refused;
        }
        const int status = body(session);
        if (status == kDone || status == kNotTaken) {
            change.sent(1);
        }
        if (status == kDone && action == HistoryAction::Save) {
            change.saved();
        }
        // A factory reset reads the device back after its restart, also when
        // the device did not take it.
        if ((status == kDone || status == kNotTaken) && action == HistoryAction::FactoryReset) {
            if (const std::optional<DeviceSettings> after = settingsRead(session.configuration)) {
                change.after(*after);
            }
        }
        return change.finish(status);
    };
}

bool recordConcerns(const HistoryRecord& record, const Target& target) {
    return recordConcerns(record, target.label, deviceOf(target.port));
}

std::optional<RecordedChange> findChange(const CommandContext& context, const Target& target,
                                         const QString& id, int& status) {
    const HistoryLocation location = historyLocation();
    if (location.off) {
        status = fail(context, target, kUsageError, text(Text::HistoryOff));
        return std::nullopt;
    }
    HistoryReader reader;
    if (const std::optional<QString> reason = reader.open(location.path, true)) {
        status = fail(context, target, kUsageError, text(Text::HistoryNotRead).arg(*reason));
        return std::nullopt;
    }
    std::optional<RecordedChange> found;
    while (const std::optional<HistoryLine> line = reader.next()) {
        if (line->overlong || !line->ended) {
            continue;
        }
        auto parsed = parseHistoryRecord(line->bytes);
        HistoryRecord* record = std::get_if<HistoryRecord>(&parsed);
        if (record == nullptr) {
            continue;
        }
        if (found && record->id == found->started.id) {
            if (record->result != HistoryResult::Started) {
                found->outcome = std::move(*record);
            }
            continue;
        }
        const bool wanted = id.isEmpty()
                                ? changesSettings(record->action) && recordConcerns(*record, target)
                                : record->id == id && !found;
        if (wanted) {
            found = RecordedChange{*record, std::nullopt};
            if (record->result != HistoryResult::Started) {
                // An outcome without the record before it (written by hand, or
                // a history that lost lines): it holds the same keys.
                found->outcome = std::move(*record);
            }
        }
    }
    if (!reader.error().isEmpty()) {
        status = fail(context, target, kUsageError, text(Text::HistoryNotRead).arg(reader.error()));
        return std::nullopt;
    }
    if (!found) {
        status = fail(context, target, kInvalidDocument,
                      id.isEmpty() ? text(Text::RestoreNoChange).arg(target.label)
                                   : text(Text::RestoreUnknownId).arg(target.label, id));
    }
    return found;
}
