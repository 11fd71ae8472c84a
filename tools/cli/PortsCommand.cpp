#include "CliText.h"
#include "Commands.h"
#include "ConfigurationText.h"
#include "device/PortSurvey.h"
#include "device/PrintableText.h"
#include "serial/PermissionAdvice.h"
#include "settings/SettingsFields.h"

#include <QJsonObject>

namespace {

const char* answerKey(PortSurvey::Answer answer) {
    switch (answer) {
    case PortSurvey::Answer::Nolvane:
        return "nolvane";
    case PortSurvey::Answer::NotNolvane:
        return "not-nolvane";
    case PortSurvey::Answer::Busy:
        return "busy";
    case PortSurvey::Answer::PermissionDenied:
        return "permission-denied";
    case PortSurvey::Answer::NotOpened:
        return "not-opened";
    case PortSurvey::Answer::NoAnswer:
        break;
    }
    return "no-answer";
}

QString answerText(const PortSurvey& entry) {
    switch (entry.answer) {
    case PortSurvey::Answer::Nolvane: {
        const DeviceSettings& settings = entry.configuration.settings;
        return QStringLiteral("%1: %2, %3, %4")
            .arg(text(Text::StateNolvane), printableText(entry.identification.versionLine),
                 deviceTypeName(settings.operatingMode), dropModeName(settings.dropMode));
    }
    case PortSurvey::Answer::NotNolvane:
        return QStringLiteral("%1 (\"%2\")")
            .arg(text(Text::StateNotNolvane), printableText(entry.identification.versionLine));
    case PortSurvey::Answer::Busy:
        if (entry.holderPid > 0) {
            return text(Text::StateBusyHolder)
                .arg(entry.holderProgram.isEmpty() ? QStringLiteral("?") : entry.holderProgram)
                .arg(entry.holderPid);
        }
        return text(Text::StateBusy);
    case PortSurvey::Answer::PermissionDenied: {
        const PermissionAdvice advice = permissionAdvice(entry.port.path);
        return text(advice.kind == PermissionAdvice::Kind::GroupDenied
                        ? Text::StatePermissionGroupDenied
                        : Text::StatePermission)
            .arg(advice.group);
    }
    case PortSurvey::Answer::NotOpened:
        return text(Text::StateNotOpened).arg(entry.openError);
    case PortSurvey::Answer::NoAnswer:
        break;
    }
    return text(Text::StateNoAnswer);
}

QJsonObject answerObject(const PortSurvey& entry) {
    QJsonObject object{{QStringLiteral("port"), QStringLiteral("COM%1").arg(entry.port.number)},
                       {QStringLiteral("path"), entry.port.path},
                       {QStringLiteral("adapter"), entry.port.description},
                       {QStringLiteral("state"), QLatin1String(answerKey(entry.answer))}};
    if (entry.identification.answered) {
        object.insert(QStringLiteral("reply"),
                      QString::fromStdString(entry.identification.versionLine));
    }
    if (entry.answer == PortSurvey::Answer::Nolvane) {
        object.insert(QStringLiteral("firmwareVersion"), entry.identification.firmwareVersion);
        object.insert(settingsKeyName(SettingsKey::OperatingMode),
                      entry.configuration.settings.operatingMode);
        object.insert(settingsKeyName(SettingsKey::DropMode),
                      entry.configuration.settings.dropMode);
    }
    if (entry.answer == PortSurvey::Answer::PermissionDenied) {
        object.insert(QStringLiteral("group"), permissionAdvice(entry.port.path).group);
    }
    if (entry.holderPid > 0) {
        object.insert(QStringLiteral("holderPid"), entry.holderPid);
        object.insert(QStringLiteral("holderProgram"), entry.holderProgram);
    }
    if (!entry.openError.isEmpty()) {
        object.insert(QStringLiteral("reason"), entry.openError);
    }
    return object;
}

} // namespace

int runPorts(CommandContext& context) {
    const std::vector<PortSurvey> entries = surveyPorts(context.trace, true);
    if (entries.empty()) {
        context.output.message(text(Text::NoPortFound));
        if (context.output.json()) {
            context.output.result(
                QString(), QJsonObject{{QStringLiteral("result"), QStringLiteral("no-port")},
                                       {QStringLiteral("exit"), static_cast<int>(kDone)},
                                       {QStringLiteral("message"), text(Text::NoPortFound)}});
        }
    }
    for (const PortSurvey& entry : entries) {
        QString line =
            QStringLiteral("COM%1").arg(entry.port.number).leftJustified(6) + entry.port.path;
        if (!entry.port.description.isEmpty()) {
            // The adapter's description is its USB product string: the
            // adapter's text, not ours.
            line += QStringLiteral(" (%1)").arg(
                printableText(entry.port.description.toUtf8().toStdString()));
        }
        line += QStringLiteral("  ") + answerText(entry);
        context.output.result(line, answerObject(entry));
    }
    return kDone;
}
