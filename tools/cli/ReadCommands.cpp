#include "CliText.h"
#include "Commands.h"
#include "ConfigurationText.h"
#include "settings/ConfigurationDocument.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

DeviceInfo deviceInfo(const DeviceSession& session) {
    return DeviceInfo{session.target.label,
                      QString::fromStdString(session.configuration.versionLine)};
}

QByteArray documentOf(const DeviceSession& session) {
    return configurationDocumentJson(deviceInfo(session), session.configuration.settings);
}

// One document a device, one per line when several devices share the output.
QByteArray documentForOutput(const CommandContext& context, const DeviceSession& session) {
    const QByteArray document = documentOf(session);
    if (!context.severalDevices()) {
        return document;
    }
    return QJsonDocument::fromJson(document).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

int runShow(CommandContext& context) {
    if (const int status = resolveTargets(context); status != kDone) {
        return status;
    }
    return forEachDevice(context, [&context](const Target& target) {
        DeviceSession session{target, {}, {}, {}};
        if (const int status = connectAndRead(session, context); status != kDone) {
            return status;
        }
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
    if (const int status = resolveTargets(context); status != kDone) {
        return status;
    }
    const QString pattern = context.invocation.outputFile;
    return forEachDevice(context, [&context, &pattern](const Target& target) {
        DeviceSession session{target, {}, {}, {}};
        if (const int status = connectAndRead(session, context); status != kDone) {
            return status;
        }
        if (pattern.isEmpty()) {
            context.output.write(documentForOutput(context, session));
            return static_cast<int>(kDone);
        }
        // A device path names no file well; its last part does.
        QString portName = target.label;
        portName = portName.mid(portName.lastIndexOf(QLatin1Char('/')) + 1);
        QString path = pattern;
        path.replace(QLatin1String("{port}"), portName);
        if (const std::optional<QString> error = writeConfigurationDocument(
                path, deviceInfo(session), session.configuration.settings)) {
            return fail(context, target, kUsageError,
                        text(Text::WriteFailed).arg(target.label, path, *error));
        }
        report(context, target, kDone, text(Text::Written).arg(target.label, path),
               QJsonObject{{QStringLiteral("result"), QStringLiteral("written")},
                           {QStringLiteral("file"), path}});
        return static_cast<int>(kDone);
    });
}
