#include "cli/ChangeHistory.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/ConfigurationText.h"
#include "cli/Interruption.h"
#include "device/DeviceTiming.h"
#include "device/FactorySettings.h"
#include "device/PrintableText.h"
#include "settings/SettingsFields.h"

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <string>
#include <thread>

namespace {

void done(const CommandContext& context, const Target& target, Text line, const char* result) {
    report(context, target, kDone, text(line).arg(target.label),
           QJsonObject{{QStringLiteral("result"), QLatin1String(result)}});
}

int noRun(const CommandContext& context, const DeviceSession& session) {
    return fail(
        context, session.target, kNotTaken,
        text(Text::NoRunInDropMode)
            .arg(session.target.label, dropModeName(session.configuration.settings.dropMode)));
}

} // namespace

int runSave(CommandContext& context) {
    return onEachDevice(context, Reading::Identification,
                        recorded(context, HistoryAction::Save, Reading::Identification,
                                 [&context](DeviceSession& session) {
                                     if (!device::save(session.link)) {
                                         return fail(
                                             context, session.target, kNotTaken,
                                             text(Text::SaveUnanswered).arg(session.target.label));
                                     }
                                     done(context, session.target, Text::Saved, "saved");
                                     return static_cast<int>(kDone);
                                 }));
}

// As the window's Start in the device's drop mode: a counted run of the
// device's drop number in the drops and manual modes, the interval programme
// in the interval mode.
int runStart(CommandContext& context) {
    return onEachDevice(context, Reading::Configuration,
                        recorded(context, HistoryAction::Start, Reading::Configuration,
                                 [&context](DeviceSession& session) {
                                     const DeviceSettings& settings =
                                         session.configuration.settings;
                                     switch (settings.dropMode) {
                                     case DropMode::Drops:
                                     case DropMode::Manual:
                                         device::startCountedRun(session.link, settings.dropNr);
                                         break;
                                     case DropMode::Interval:
                                         device::setIntervalRun(session.link, true);
                                         break;
                                     default:
                                         return noRun(context, session);
                                     }
                                     done(context, session.target, Text::Started, "started");
                                     return static_cast<int>(kDone);
                                 }));
}

// Stopping needs only the drop mode: a device that garbles another reply must
// still be stoppable.
int runStop(CommandContext& context) {
    return onEachDevice(context, Reading::DropMode,
                        recorded(context, HistoryAction::Stop, Reading::DropMode,
                                 [&context](DeviceSession& session) {
                                     if (session.configuration.settings.dropMode ==
                                         DropMode::Interval) {
                                         device::setIntervalRun(session.link, false);
                                     } else {
                                         device::stopRun(session.link);
                                     }
                                     done(context, session.target, Text::Stopped, "stopped");
                                     return static_cast<int>(kDone);
                                 }));
}

int runZero(CommandContext& context) {
    return onEachDevice(context, Reading::Identification,
                        recorded(context, HistoryAction::Zero, Reading::Identification,
                                 [&context](DeviceSession& session) {
                                     device::zeroCounter(session.link);
                                     done(context, session.target, Text::Zeroed, "zeroed");
                                     return static_cast<int>(kDone);
                                 }));
}

// Says what the read-back after a factory reset found that is not so: another
// device, settings not at their factory values. Returns the exit status.
int reportFactoryCheck(const CommandContext& context, const DeviceSession& session,
                       const std::string& versionBefore) {
    const Target& target = session.target;
    const std::string& versionAfter = session.configuration.versionLine;
    const device::FactoryResetCheck check =
        device::checkFactoryReset(versionBefore, versionAfter, session.configuration.settings,
                                  session.configuration.firmwareVersion);
    if (check.restored()) {
        done(context, target, Text::FactoryRestored, "factory-settings");
        return static_cast<int>(kDone);
    }
    if (check.otherDevice) {
        context.output.message(
            text(Text::FactoryOtherDevice)
                .arg(target.label, printableText(versionBefore), printableText(versionAfter)));
    }
    QJsonArray differences;
    for (const SettingsDifference& difference : check.notFactory) {
        const QString name = settingsKeyName(difference.key);
        context.output.message(text(Text::FactoryValueDiffers)
                                   .arg(target.label, name, settingValueText(difference.document),
                                        settingValueText(difference.device)));
        differences.append(QJsonObject{{QStringLiteral("field"), name},
                                       {QStringLiteral("wanted"), difference.document},
                                       {QStringLiteral("found"), difference.device}});
    }
    const QString line = text(Text::FactoryNotRestored).arg(target.label);
    context.output.message(line);
    if (context.output.json()) {
        report(context, target, kNotTaken, QString(),
               QJsonObject{{QStringLiteral("result"), QStringLiteral("not-restored")},
                           {QStringLiteral("message"), line},
                           {QStringLiteral("otherDevice"), check.otherDevice},
                           {QStringLiteral("versionBefore"), QString::fromStdString(versionBefore)},
                           {QStringLiteral("versionAfter"), QString::fromStdString(versionAfter)},
                           {QStringLiteral("differences"), differences}});
    }
    return static_cast<int>(kNotTaken);
}

// As the service panel: the factory command, a disconnect, a pause while the
// device restarts, then a new connection that reads the restored settings and
// checks them against the factory values and the device against the one that
// was asked.
int runFactoryReset(CommandContext& context) {
    return onEachDevice(
        context, Reading::Identification,
        recorded(context, HistoryAction::FactoryReset, Reading::Identification,
                 [&context](DeviceSession& session) {
                     const std::string versionBefore = session.identification.versionLine;
                     device::restoreFactorySettings(session.link);
                     std::this_thread::sleep_for(device::kFactoryCommandSettle);
                     serialClose(session.link);
                     if (waitForInterruption(static_cast<int>(device::kFactoryRestart.count()))) {
                         return interrupted(
                             context, session.target,
                             text(Text::InterruptedFactoryReset).arg(session.target.label));
                     }
                     if (const int status = connectAndRead(session, context); status != kDone) {
                         return status;
                     }
                     return reportFactoryCheck(context, session, versionBefore);
                 }));
}
