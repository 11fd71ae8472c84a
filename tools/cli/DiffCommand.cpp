#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/ConfigurationText.h"
#include "cli/DocumentFile.h"
#include "device/ConfigurationDifference.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Compares what the device holds with the document, with the rule apply's
// read-back follows; the connection and the read-back send only queries.
int compareWith(const CommandContext& context, const DeviceSession& session,
                const ConfigurationDocument& document) {
    const Target& target = session.target;
    const std::vector<SettingsDifference> differences = configurationDifferences(
        document, session.configuration.settings, session.configuration.firmwareVersion);
    if (differences.empty()) {
        report(context, target, kDone, text(Text::HoldsDocument).arg(target.label),
               QJsonObject{{QStringLiteral("result"), QStringLiteral("same")},
                           {QStringLiteral("differences"), QJsonArray()}});
        return static_cast<int>(kDone);
    }
    QStringList lines;
    QJsonArray list;
    for (const SettingsDifference& difference : differences) {
        const QString name = settingsKeyName(difference.key);
        lines << text(Text::DiffersInSetting)
                     .arg(target.label, name, settingValueText(difference.document),
                          settingValueText(difference.device));
        list.append(QJsonObject{{QStringLiteral("field"), name},
                                {QStringLiteral("document"), difference.document},
                                {QStringLiteral("device"), difference.device}});
    }
    lines << text(Text::DiffersFromDocument).arg(target.label);
    // One result, so that the lines of devices compared at once stay together.
    report(context, target, kNotTaken, lines.join(QLatin1Char('\n')),
           QJsonObject{{QStringLiteral("result"), QStringLiteral("differs")},
                       {QStringLiteral("differences"), list}});
    return static_cast<int>(kNotTaken);
}

} // namespace

int runDiff(CommandContext& context) {
    return onEachDeviceWithDocument(
        context, [&context](DeviceSession& session, const ConfigurationDocument& document) {
            return compareWith(context, session, document);
        });
}
