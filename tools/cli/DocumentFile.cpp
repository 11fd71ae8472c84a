#include "DocumentFile.h"

#include "CliText.h"
#include "serial/BoundedFile.h"

#include <optional>
#include <variant>

namespace {

QString describe(const DocumentError& error) {
    QString where =
        error.field.isEmpty() ? error.reason : error.field + QStringLiteral(": ") + error.reason;
    if (error.line > 0) {
        where += QStringLiteral(" (line %1, column %2)").arg(error.line).arg(error.column);
    }
    return where;
}

std::optional<ConfigurationDocument> loadDocument(const QString& path, Output& output) {
    // A bounded read of a regular file only: a FIFO or a device would hold
    // the run, an endless file would fill the memory.
    const FileRead file = readBoundedFile(path);
    if (!file.ok()) {
        output.error(kInvalidDocument,
                     text(Text::DocumentNotRead).arg(path, describeFileReadError(file)));
        return std::nullopt;
    }
    const auto parsed = parseConfigurationDocument(file.bytes);
    if (const auto* error = std::get_if<DocumentError>(&parsed)) {
        output.error(kInvalidDocument, text(Text::DocumentInvalid).arg(path, describe(*error)));
        return std::nullopt;
    }
    return std::get<ConfigurationDocument>(parsed);
}

} // namespace

int onEachDeviceWithDocument(
    CommandContext& context,
    const std::function<int(DeviceSession&, const ConfigurationDocument&)>& action) {
    const std::optional<ConfigurationDocument> document =
        loadDocument(context.invocation.documentFile, context.output);
    if (!document) {
        return kInvalidDocument;
    }
    return onEachDevice(
        context, Reading::Configuration,
        [&action, &document](DeviceSession& session) { return action(session, *document); });
}
