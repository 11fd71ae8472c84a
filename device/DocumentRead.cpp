#include "device/DocumentRead.h"

#include "device/PrintableText.h"
#include "serial/BoundedFile.h"

#include <variant>

// The field is a path of the document's own keys, which may hold anything a
// terminal obeys; it is shown as a device's text is.
QString describeDocumentError(const DocumentError& error) {
    QString where = error.field.isEmpty()
                        ? error.reason
                        : printableText(error.field) + QStringLiteral(": ") + error.reason;
    if (error.line > 0) {
        where += QStringLiteral(" (line %1, column %2)").arg(error.line).arg(error.column);
    }
    return where;
}

DocumentRead readDocumentFile(const QString& path) {
    DocumentRead read;
    const FileRead file = readBoundedFile(path);
    if (!file.ok()) {
        read.unreadable = true;
        read.reason = describeFileReadError(file);
        return read;
    }
    auto parsed = parseConfigurationDocument(file.bytes);
    if (const auto* error = std::get_if<DocumentError>(&parsed)) {
        read.reason = describeDocumentError(*error);
        return read;
    }
    read.document = std::get<ConfigurationDocument>(std::move(parsed));
    return read;
}
