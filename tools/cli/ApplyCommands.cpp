#include "CliText.h"
#include "Commands.h"
#include "ConfigurationText.h"
#include "device/Protocol.h"
#include "device/TransferPlan.h"
#include "serial/BoundedFile.h"
#include "settings/ConfigurationDocument.h"

#include <QJsonArray>
#include <QJsonObject>

#include <variant>

namespace {

// A field the read-back is compared on, by its document key.
struct ComparedField {
    SettingsKey key;
    double (*value)(const DeviceSettings&);
};

// Every field a transfer sends; initTime is the device's own and never sent,
// and idleTime follows from the others.
constexpr ComparedField kComparedFields[] = {
    {SettingsKey::OperatingMode, [](const DeviceSettings& s) { return double(s.operatingMode); }},
    {SettingsKey::DropMode, [](const DeviceSettings& s) { return double(s.dropMode); }},
    {SettingsKey::DropNr, [](const DeviceSettings& s) { return double(s.dropNr); }},
    {SettingsKey::LeadTime, [](const DeviceSettings& s) { return double(s.leadTime); }},
    {SettingsKey::IntervalDispense,
     [](const DeviceSettings& s) { return double(s.intervalDispense); }},
    {SettingsKey::Interval, [](const DeviceSettings& s) { return double(s.interval); }},
    {SettingsKey::TimeBase, [](const DeviceSettings& s) { return s.timeBase; }},
    {SettingsKey::InitSystem, [](const DeviceSettings& s) { return double(s.initSystem); }},
    {SettingsKey::KeyMode, [](const DeviceSettings& s) { return double(s.keyMode); }},
};

QString numberText(double value) {
    return QString::number(value, 'g', 12);
}

QString firmwareText(double version) {
    return QString::number(version, 'f', 2);
}

QString describe(const DocumentError& error) {
    QString where =
        error.field.isEmpty() ? error.reason : error.field + QStringLiteral(": ") + error.reason;
    if (error.line > 0) {
        where += QStringLiteral(" (line %1, column %2)").arg(error.line).arg(error.column);
    }
    return where;
}

// The device's settings as document values, so that single keys can be
// changed and the whole checked as a document is. The key mode only where
// the firmware has one.
SettingsValues valuesOf(const DeviceSettings& settings, bool keyModes) {
    SettingsValues values;
    values[SettingsKey::OperatingMode] = settings.operatingMode;
    values[SettingsKey::DropMode] = settings.dropMode;
    values[SettingsKey::DropNr] = settings.dropNr;
    values[SettingsKey::LeadTime] = settings.leadTime;
    values[SettingsKey::IntervalDispense] = settings.intervalDispense;
    values[SettingsKey::IdleTime] = idleTimeOf(settings);
    values[SettingsKey::Interval] = settings.interval;
    values[SettingsKey::TimeBase] = settings.timeBase;
    values[SettingsKey::InitSystem] = settings.initSystem;
    values[SettingsKey::InitTime] = settings.initTime;
    if (keyModes) {
        values[SettingsKey::KeyMode] = settings.keyMode;
    }
    return values;
}

void printDryRun(const CommandContext& context, const Target& target,
                 const std::vector<std::string>& commands) {
    if (context.output.json()) {
        QJsonArray list;
        for (const std::string& command : commands) {
            list.append(escapedCommand(command));
        }
        report(context, target, kDone, QString(),
               QJsonObject{{QStringLiteral("result"), QStringLiteral("dry-run")},
                           {QStringLiteral("commands"), list}});
        return;
    }
    QString lines;
    const QString prefix =
        context.severalDevices() ? target.label + QStringLiteral(": ") : QString();
    for (const std::string& command : commands) {
        lines += prefix + escapedCommand(command) + QLatin1Char('\n');
    }
    context.output.write(lines.toUtf8());
    context.output.message(text(Text::DryRunNothingSent).arg(target.label));
}

// Gives the device the document's settings as the window's Send does, reads
// everything back and compares; saves only after a match.
int applyTo(const CommandContext& context, DeviceSession& session,
            const ConfigurationDocument& document) {
    const Invocation& invocation = context.invocation;
    const Target& target = session.target;
    const DeviceSettings& present = session.configuration.settings;
    const double firmware = session.configuration.firmwareVersion;
    const bool keyModes = protocol::exchangesKeyMode(firmware);

    if (document.settings.operatingMode != present.operatingMode && !invocation.changeType) {
        return fail(context, target, kInvalidDocument,
                    text(Text::OtherDeviceType)
                        .arg(target.label, deviceTypeName(document.settings.operatingMode),
                             deviceTypeName(present.operatingMode)));
    }
    if (document.has(SettingsKey::KeyMode) && !keyModes &&
        document.settings.keyMode != present.keyMode) {
        return fail(context, target, kInvalidDocument,
                    text(Text::NoKeyModes)
                        .arg(target.label, firmwareText(firmware))
                        .arg(document.settings.keyMode));
    }
    // What the document leaves open stays as the device has it.
    DeviceSettings edit = document.settings;
    if (!document.has(SettingsKey::KeyMode) || !keyModes) {
        edit.keyMode = present.keyMode;
    }
    if (!document.has(SettingsKey::InitTime)) {
        edit.initTime = present.initTime;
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
        std::vector<std::string> commands = plan.commands;
        commands.emplace_back(protocol::kClearDropCounter);
        commands.emplace_back(protocol::kQueryDropCounter);
        if (invocation.save) {
            commands.emplace_back(protocol::kSave);
        }
        printDryRun(context, target, commands);
        return static_cast<int>(kDone);
    }

    device::runTransfer(session.link, plan, false);
    const DeviceSettings expected = afterTransfer(edit, present);
    const device::Configuration found =
        device::readConfiguration(session.link, session.configuration);
    if (serialTakePortLost(session.link)) {
        return fail(context, target, kNoDevice, text(Text::PortLost).arg(target.label));
    }
    if (found.unanswered > 0) {
        return fail(context, target, kNoDevice,
                    text(Text::ReadBackIncomplete).arg(target.label).arg(found.unanswered));
    }
    QJsonArray differences;
    for (const ComparedField& field : kComparedFields) {
        if (field.key == SettingsKey::KeyMode && !keyModes) {
            continue;
        }
        const double wanted = field.value(expected);
        const double got = field.value(found.settings);
        if (wanted == got) {
            continue;
        }
        const QString name = settingsKeyName(field.key);
        context.output.message(text(Text::ReadBackDiffers)
                                   .arg(target.label, name, numberText(wanted), numberText(got)));
        differences.append(QJsonObject{{QStringLiteral("field"), name},
                                       {QStringLiteral("wanted"), wanted},
                                       {QStringLiteral("found"), got}});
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
    if (invocation.save && !device::save(session.link)) {
        return fail(context, target, kNotTaken, text(Text::SaveUnanswered).arg(target.label));
    }
    report(context, target, kDone,
           text(invocation.save ? Text::AppliedAndSaved : Text::Applied).arg(target.label),
           QJsonObject{{QStringLiteral("result"),
                        invocation.save ? QStringLiteral("saved") : QStringLiteral("applied")}});
    return static_cast<int>(kDone);
}

} // namespace

int runApply(CommandContext& context) {
    const QString path = context.invocation.documentFile;
    const FileRead file = readBoundedFile(path);
    if (!file.ok()) {
        context.output.message(text(Text::DocumentNotRead).arg(path, describeFileReadError(file)));
        return kInvalidDocument;
    }
    // The whole document is checked before any port is opened.
    const auto parsed = parseConfigurationDocument(file.bytes);
    if (const auto* error = std::get_if<DocumentError>(&parsed)) {
        context.output.message(text(Text::DocumentInvalid).arg(path, describe(*error)));
        return kInvalidDocument;
    }
    const ConfigurationDocument& document = std::get<ConfigurationDocument>(parsed);
    if (const int status = resolveTargets(context); status != kDone) {
        return status;
    }
    return forEachDevice(context, [&context, &document](const Target& target) {
        DeviceSession session{target, {}, {}, {}};
        if (const int status = connectAndRead(session, context); status != kDone) {
            return status;
        }
        return applyTo(context, session, document);
    });
}

int runSet(CommandContext& context) {
    if (const int status = resolveTargets(context); status != kDone) {
        return status;
    }
    return forEachDevice(context, [&context](const Target& target) {
        DeviceSession session{target, {}, {}, {}};
        if (const int status = connectAndRead(session, context); status != kDone) {
            return status;
        }
        const bool keyModes = protocol::exchangesKeyMode(session.configuration.firmwareVersion);
        SettingsValues values = valuesOf(session.configuration.settings, keyModes);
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
        ConfigurationDocument document;
        document.device =
            DeviceInfo{target.label, QString::fromStdString(session.configuration.versionLine)};
        document.settings = std::get<DeviceSettings>(checked);
        document.given = values;
        return applyTo(context, session, document);
    });
}
