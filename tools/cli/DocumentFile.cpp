#include "cli/DocumentFile.h"

#include "cli/CliText.h"
#include "device/DocumentRead.h"

#include <optional>
#include <utility>

namespace {

std::optional<ConfigurationDocument> loadDocument(const QString& path, Output& output) {
    DocumentRead read = readDocumentFile(path);
    if (read.unreadable) {
        output.error(kInvalidDocument, text(Text::DocumentNotRead).arg(path, read.reason));
    } else if (!read.document) {
        output.error(kInvalidDocument, text(Text::DocumentInvalid).arg(path, read.reason));
    }
    return std::move(read.document);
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
