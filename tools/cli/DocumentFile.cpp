#include "DocumentFile.h"

#include "CliText.h"

#include <QFile>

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

} // namespace

std::optional<ConfigurationDocument> loadDocument(const QString& path, Output& output) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        output.error(kInvalidDocument, text(Text::DocumentNotRead).arg(path, file.errorString()));
        return std::nullopt;
    }
    const auto parsed = parseConfigurationDocument(file.readAll());
    if (const auto* error = std::get_if<DocumentError>(&parsed)) {
        output.error(kInvalidDocument, text(Text::DocumentInvalid).arg(path, describe(*error)));
        return std::nullopt;
    }
    return std::get<ConfigurationDocument>(parsed);
}
