#include "cli/PortSurveyText.h"

#include "cli/CliText.h"
#include "cli/ConfigurationText.h"
#include "device/PrintableText.h"
#include "serial/PermissionAdvice.h"
#include "settings/SettingsFields.h"

const char* surveyStateKey(PortSurvey::Answer answer) {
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

QString surveyAnswerText(const PortSurvey& entry) {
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
        if (entry.target.isNetwork() && !entry.openError.isEmpty()) {
            return text(Text::StateBusyAtServer)
                .arg(printableText(entry.openError.toUtf8().toStdString()));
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
        return text(Text::StateNotOpened)
            .arg(printableText(entry.openError.toUtf8().toStdString()));
    case PortSurvey::Answer::NoAnswer:
        break;
    }
    return text(Text::StateNoAnswer);
}

QJsonObject surveyAnswerObject(const PortSurvey& entry) {
    QJsonObject object{{QStringLiteral("port"), QStringLiteral("COM%1").arg(entry.port.number)},
                       {QStringLiteral("path"), entry.port.path},
                       {QStringLiteral("adapter"), entry.port.description},
                       {QStringLiteral("state"), QLatin1String(surveyStateKey(entry.answer))}};
    // A busy server's notice is in the reason, not a device's reply, whether
    // it came before the query or in place of its answer.
    if (entry.identification.answered && entry.answer != PortSurvey::Answer::Busy) {
        object.insert(QStringLiteral("reply"),
                      QString::fromStdString(entry.identification.versionLine));
    }
    if (entry.answer == PortSurvey::Answer::Nolvane) {
        object.insert(QStringLiteral("firmwareVersion"), entry.identification.firmwareVersion);
        object.insert(settingsKeyName(SettingsKey::OperatingMode),
                      deviceNumber(entry.configuration.settings.operatingMode));
        object.insert(settingsKeyName(SettingsKey::DropMode),
                      deviceNumber(entry.configuration.settings.dropMode));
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
