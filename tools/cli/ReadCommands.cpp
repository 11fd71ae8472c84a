#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/ConfigurationText.h"
#include "cli/OutputFiles.h"
#include "settings/ConfigurationDocument.h"

#include <QJsonObject>

#include <map>

namespace {

DeviceInfo deviceInfo(const DeviceSession& session) {
    return DeviceInfo{session.target.label,
                      QString::fromStdString(session.configuration.versionLine)};
}

// The document on standard output. Under --json, and whenever several
// devices share the output, each device's document is one line in document
// order, so that a program reads one value per device whatever their number;
// a person exporting one device gets it indented, as in a file.
QByteArray documentForOutput(const CommandContext& context, const DeviceSession& session) {
    if (context.output.json() || context.severalDevices()) {
        return configurationDocumentLine(deviceInfo(session), session.configuration.settings);
    }
    return configurationDocumentJson(deviceInfo(session), session.configuration.settings);
}

// Two devices whose names end alike would write one file, and the first
// document would be lost without a word; refused before anything is written.
int checkDistinctFiles(const CommandContext& context, const QString& pattern) {
    std::map<QString, const Target*> owners;
    for (const Target& target : context.targets) {
        const QString path = exportPath(pattern, target);
        const auto [owner, added] = owners.emplace(fileIdentity(path), &target);
        if (!added) {
            return context.output.error(
                kUsageError,
                text(Text::ExportSameFile).arg(owner->second->label, target.label, path));
        }
    }
    return kDone;
}

} // namespace

int runShow(CommandContext& context) {
    return onEachDevice(context, Reading::Configuration, [&context](DeviceSession& session) {
        const Target& target = session.target;
        if (context.output.json()) {
            context.output.write(documentForOutput(context, session));
        } else {
            QString block = configurationText(target.label, session.configuration);
            if (context.severalDevices()) {
                block += QLatin1Char('\n');
            }
            context.output.write(block.toUtf8());
        }
        return static_cast<int>(kDone);
    });
}

int runExport(CommandContext& context) {
    const QString pattern = context.invocation.outputFile;
    const auto action = [&context, &pattern](DeviceSession& session) {
        const Target& target = session.target;
        if (pattern.isEmpty()) {
            context.output.write(documentForOutput(context, session));
            return static_cast<int>(kDone);
        }
        const QString path = exportPath(pattern, target);
        if (const std::optional<QString> error = writeConfigurationDocument(
                path, deviceInfo(session), session.configuration.settings)) {
            return fail(context, target, kUsageError,
                        text(Text::WriteFailed).arg(target.label, path, *error));
        }
        report(context, target, kDone, text(Text::Written).arg(target.label, path),
               QJsonObject{{QStringLiteral("result"), QStringLiteral("written")},
                           {QStringLiteral("file"), path}});
        return static_cast<int>(kDone);
    };
    // Documents on standard output cannot overwrite one another.
    return onEachDevice(context, Reading::Configuration, action,
                        [&pattern](const CommandContext& resolved) {
                            return pattern.isEmpty() ? static_cast<int>(kDone)
                                                     : checkDistinctFiles(resolved, pattern);
                        });
}
