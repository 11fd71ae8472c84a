#include "cli/ChangeHistory.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/ConfigurationText.h"
#include "cli/DocumentFile.h"
#include "cli/Interruption.h"
#include "device/ConfigurationDifference.h"
#include "device/PrintableText.h"
#include "device/TransferPlan.h"
#include "device/TransferSteps.h"
#include "settings/ConfigurationDocument.h"
#include "settings/SettingsFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>
#include <variant>

namespace {

QString firmwareText(double version) {
    return QString::number(version, 'f', 2);
}

// The device's settings as document values, so that single keys can be
// changed and the whole checked as a document is. The key mode only where
// the firmware has one.
SettingsValues valuesOf(const DeviceSettings& settings, double firmware) {
    SettingsValues values;
    for (const SettingsField& field : settingsFields()) {
        if (keyTransfer(field.key, settings.dropMode, firmware) != KeyTransfer::NotInFirmware) {
            values[field.key] = field.access.get(settings);
        }
    }
    return values;
}

// Why set refuses to change a setting: a transfer in the drop mode the
// settings end in would not send it, so the device would keep its own value
// while the change was reported applied. The drop mode itself chooses the
// settings and is judged by the settings' checks.
std::optional<QString> unsentSetting(const Target& target, SettingsKey key,
                                     const DeviceSettings& settings, double firmware) {
    if (key == SettingsKey::DropMode) {
        return std::nullopt;
    }
    switch (keyTransfer(key, settings.dropMode, firmware)) {
    case KeyTransfer::Sent:
        return std::nullopt;
    case KeyTransfer::UnusedInDropMode:
        return text(Text::KeyUnusedInDropMode)
            .arg(target.label, settingsKeyName(key))
            .arg(deviceNumber(settings.dropMode));
    case KeyTransfer::NeverSent:
        return text(Text::KeyNeverSent).arg(target.label, settingsKeyName(key));
    case KeyTransfer::NotInFirmware:
        break;
    }
    return text(Text::NoKeyModes)
        .arg(target.label, firmwareText(firmware))
        .arg(deviceNumber(settings.keyMode));
}

void printDryRun(const CommandContext& context, const Target& target,
                 const std::vector<device::TransferStep>& steps) {
    if (context.output.json()) {
        QJsonArray list;
        for (const device::TransferStep& step : steps) {
            list.append(escapedCommand(step.command));
        }
        report(context, target, kDone, QString(),
               QJsonObject{{QStringLiteral("result"), QStringLiteral("dry-run")},
                           {QStringLiteral("commands"), list}});
        return;
    }
    QString lines;
    const QString prefix =
        context.severalDevices() ? target.label + QStringLiteral(": ") : QString();
    for (const device::TransferStep& step : steps) {
        lines += prefix + escapedCommand(step.command) + QLatin1Char('\n');
    }
    context.output.write(lines.toUtf8());
    context.output.message(text(Text::DryRunNothingSent).arg(target.label));
}

// Gives the device the document's settings as the window's Send does, reads
// everything back and compares; saves only after a match.
int applyTo(const CommandContext& context, DeviceSession& session,
            const ConfigurationDocument& document, PendingChange& change) {
    const Invocation& invocation = context.invocation;
    const Target& target = session.target;
    const DeviceSettings& present = session.configuration.settings;
    const double firmware = session.configuration.firmwareVersion;

    if (document.settings.operatingMode != present.operatingMode && !invocation.changeType) {
        return fail(context, target, kInvalidDocument,
                    text(Text::OtherDeviceType)
                        .arg(target.label, deviceTypeName(document.settings.operatingMode),
                             deviceTypeName(present.operatingMode)));
    }
    // By the rule diff follows, so that a document diff finds held is one
    // apply takes.
    // The key mode is the one setting that firmware may lack.
    if (differenceBeyondFirmware(document, present, firmware)) {
        return fail(context, target, kInvalidDocument,
                    text(Text::NoKeyModes)
                        .arg(target.label, firmwareText(firmware))
                        .arg(deviceNumber(document.settings.keyMode)));
    }
    // What the document may leave open and does, and what the firmware does
    // not know, stays as the device has it.
    DeviceSettings edit = document.settings;
    for (const SettingsField& field : settingsFields()) {
        const bool leftOpen = field.presence == Presence::Optional && !document.has(field.key);
        if (leftOpen ||
            keyTransfer(field.key, edit.dropMode, firmware) == KeyTransfer::NotInFirmware) {
            field.access.set(edit, field.access.get(present));
        }
    }

    const auto planned = planTransfer(edit, present, firmware);
    if (const auto* refusal = std::get_if<TransferRefusal>(&planned)) {
        return fail(context, target, kInvalidDocument,
                    text(*refusal == TransferRefusal::TimeBaseTooLong ? Text::TimeBaseTooLong
                                                                      : Text::NoIntervalOrder)
                        .arg(target.label));
    }
    const TransferPlan& plan = std::get<TransferPlan>(planned);
    if (invocation.dryRun) {
        printDryRun(context, target, device::transferSteps(plan, invocation.save));
        return static_cast<int>(kDone);
    }

    const size_t settingsCount = plan.commands.size();
    const auto howFar = [settingsCount](size_t sent) {
        return QJsonObject{{QStringLiteral("sent"), static_cast<qint64>(sent)},
                           {QStringLiteral("settings"), static_cast<qint64>(settingsCount)},
                           {QStringLiteral("saved"), false}};
    };
    const auto stoppedAfter = [&](size_t sent) {
        return interrupted(
            context, target,
            text(Text::InterruptedTransfer).arg(target.label).arg(sent).arg(settingsCount),
            howFar(sent));
    };
    // A port lost on the way leaves the device configured in part, unlike a
    // port that never opened: said as far as it got, as an interruption is.
    const auto lostAfter = [&](size_t sent) {
        serialTakePortLost(session.link);
        const QString line =
            text(Text::PortLostTransfer).arg(target.label).arg(sent).arg(settingsCount);
        context.output.message(line);
        if (context.output.json()) {
            QJsonObject object = howFar(sent);
            object.insert(QStringLiteral("result"), QStringLiteral("port-lost"));
            object.insert(QStringLiteral("message"), line);
            report(context, target, kNotTaken, QString(), object);
        }
        return static_cast<int>(kNotTaken);
    };
    if (const int refused = change.begin(static_cast<qint64>(settingsCount)); refused != kDone) {
        return refused;
    }
    // The settings go out one by one; an interruption stops them between two,
    // and the device is left unsaved, so that switching it off undoes them.
    const device::TransferOutcome sent =
        device::runTransfer(session.link, plan, false, [] { return !interruptionRequested(); });
    change.sent(static_cast<qint64>(sent.sent));
    if (sent.portLost) {
        return lostAfter(sent.sent);
    }
    if (sent.stopped) {
        return stoppedAfter(sent.sent);
    }
    // Read afresh: a value left from before the transfer would stand in for
    // a reply that gave none and make a transfer that failed look taken.
    const device::Configuration found = device::readConfiguration(session.link);
    if (session.link.portLost()) {
        return lostAfter(settingsCount);
    }
    if (found.unanswered > 0) {
        return fail(context, target, kNoDevice,
                    readBackIncompleteText(target.label, found.unanswered));
    }
    if (const int status = refuseInvalidReply(context, target, found); status != kDone) {
        return status;
    }
    change.after(found.settings);
    // The same comparison as diff's: what the transfer sent must now be there.
    QJsonArray differences;
    for (const SettingsDifference& difference :
         configurationDifferences(document, found.settings, firmware)) {
        const QString name = settingsKeyName(difference.key);
        context.output.message(text(Text::ReadBackDiffers)
                                   .arg(target.label, name, settingValueText(difference.document),
                                        settingValueText(difference.device)));
        differences.append(QJsonObject{{QStringLiteral("field"), name},
                                       {QStringLiteral("wanted"), difference.document},
                                       {QStringLiteral("found"), difference.device}});
    }
    if (!differences.isEmpty()) {
        context.output.message(text(Text::NotTaken).arg(target.label));
        if (context.output.json()) {
            report(context, target, kNotTaken, QString(),
                   QJsonObject{{QStringLiteral("result"), QStringLiteral("not-taken")},
                               {QStringLiteral("differences"), differences}});
        }
        return static_cast<int>(kNotTaken);
    }
    if (interruptionRequested()) {
        return stoppedAfter(settingsCount);
    }
    if (invocation.save && !device::save(session.link)) {
        return fail(context, target, kNotTaken, text(Text::SaveUnanswered).arg(target.label));
    }
    if (invocation.save) {
        change.saved();
    }
    report(context, target, kDone,
           text(invocation.save ? Text::AppliedAndSaved : Text::Applied).arg(target.label),
           QJsonObject{{QStringLiteral("result"),
                        invocation.save ? QStringLiteral("saved") : QStringLiteral("applied")}});
    return static_cast<int>(kDone);
}

} // namespace

int runApply(CommandContext& context) {
    return onEachDeviceWithDocument(
        context, [&context](DeviceSession& session, const ConfigurationDocument& document) {
            PendingChange change(context, session, HistoryAction::Apply,
                                 settingsRead(session.configuration));
            return change.finish(applyTo(context, session, document, change));
        });
}

int runSet(CommandContext& context) {
    return onEachDevice(context, Reading::Configuration, [&context](DeviceSession& session) {
        const Target& target = session.target;
        SettingsValues values =
            valuesOf(session.configuration.settings, session.configuration.firmwareVersion);
        bool intervalGiven = false;
        bool idleTimeGiven = false;
        for (const auto& [key, value] : context.invocation.assignments) {
            values[key] = value;
            intervalGiven = intervalGiven || key == SettingsKey::Interval;
            idleTimeGiven = idleTimeGiven || key == SettingsKey::IdleTime;
        }
        // The interval is lead time, dispensing and idling time together. As
        // in the window, a changed part keeps the idling time and the total
        // follows; only an interval given alone sets the idling time.
        if (intervalGiven && !idleTimeGiven) {
            values[SettingsKey::IdleTime].reset();
        } else if (!intervalGiven) {
            values[SettingsKey::Interval].reset();
        }
        const auto checked = checkSettings(values);
        if (const auto* problem = std::get_if<SettingsProblem>(&checked)) {
            return fail(context, target, kInvalidDocument,
                        text(Text::SettingsInvalid)
                            .arg(target.label, settingsKeyName(problem->key) +
                                                   QStringLiteral(": ") + problem->reason));
        }
        const DeviceSettings& settings = std::get<DeviceSettings>(checked);
        const double firmware = session.configuration.firmwareVersion;
        for (const auto& assignment : context.invocation.assignments) {
            if (const std::optional<QString> refusal =
                    unsentSetting(target, assignment.first, settings, firmware)) {
                return fail(context, target, kInvalidDocument, *refusal);
            }
        }
        ConfigurationDocument document;
        document.device =
            DeviceInfo{target.label, QString::fromStdString(session.configuration.versionLine)};
        document.settings = settings;
        document.given = values;
        PendingChange change(context, session, HistoryAction::Set,
                             settingsRead(session.configuration));
        return change.finish(applyTo(context, session, document, change));
    });
}

namespace {

// Why the recorded change should not be restored on this device, or
// nothing: the reasons --force overrides.
std::optional<QString> restoreRefusal(const DeviceSession& session, const RecordedChange& change,
                                      const DeviceSettings& before) {
    const Target& target = session.target;
    const HistoryRecord& record = change.started;
    const DeviceSettings& present = session.configuration.settings;
    if (!recordConcerns(record, target)) {
        return text(Text::RestoreOtherPort).arg(target.label, record.id, record.port);
    }
    const QString firmware = QString::fromStdString(session.identification.versionLine);
    if (record.firmware != firmware) {
        return text(Text::RestoreOtherFirmware)
            .arg(target.label, record.id, printableText(record.firmware.toStdString()),
                 printableText(firmware.toStdString()));
    }
    if (before.operatingMode != present.operatingMode) {
        return text(Text::RestoreOtherType)
            .arg(target.label, record.id, deviceTypeName(before.operatingMode),
                 deviceTypeName(present.operatingMode));
    }
    if (!change.outcome || !change.outcome->after) {
        return text(Text::RestoreNoAfter).arg(target.label, record.id);
    }
    QStringList changed;
    for (const SettingsField& field : settingsFields()) {
        const double left = field.access.get(*change.outcome->after);
        const double now = field.access.get(present);
        if (left != now) {
            changed << QStringLiteral("%1 %2 -> %3")
                           .arg(QLatin1String(field.name), settingValueText(left),
                                settingValueText(now));
        }
    }
    if (!changed.isEmpty()) {
        return text(Text::RestoreChangedSince)
            .arg(target.label, record.id, changed.join(QStringLiteral(", ")));
    }
    return std::nullopt;
}

} // namespace

int runRestore(CommandContext& context) {
    return onEachDevice(context, Reading::Configuration, [&context](DeviceSession& session) {
        const Target& target = session.target;
        int status = kDone;
        const std::optional<RecordedChange> change =
            findChange(context, target, context.invocation.restoreId, status);
        if (!change) {
            return status;
        }
        const std::optional<DeviceSettings>& before = change->started.before;
        if (!before) {
            return fail(context, target, kInvalidDocument,
                        text(Text::RestoreNoBefore).arg(target.label, change->started.id));
        }
        if (const std::optional<QString> refusal = restoreRefusal(session, *change, *before);
            refusal && !context.invocation.force) {
            return fail(context, target, kInvalidDocument, *refusal);
        }
        // The recorded settings as the document apply would read: every key,
        // checked as a document's are.
        const auto parsed = parseConfigurationDocument(
            configurationDocumentLine(DeviceInfo{target.label, change->started.firmware}, *before));
        if (const auto* error = std::get_if<DocumentError>(&parsed)) {
            return fail(
                context, target, kInvalidDocument,
                text(Text::SettingsInvalid)
                    .arg(target.label, error->field + QStringLiteral(": ") + error->reason));
        }
        PendingChange record(context, session, HistoryAction::Restore,
                             settingsRead(session.configuration));
        return record.finish(
            applyTo(context, session, std::get<ConfigurationDocument>(parsed), record));
    });
}
