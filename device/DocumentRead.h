#pragma once

#include "settings/ConfigurationDocument.h"

#include <QString>

#include <optional>

// A configuration document read from its file as every program that compares
// or applies one reads it: a bounded read of a regular file (a FIFO or a
// device would hold the reader, an endless file would fill the memory), then
// the document's checks.
struct DocumentRead {
    std::optional<ConfigurationDocument> document;
    // Whether the file itself could not be read; otherwise a missing document
    // is one its checks refused.
    bool unreadable = false;
    // Why there is no document, in English: the file's problem, or the
    // document's as "settings.dropNr: must be ... (line 3, column 5)".
    QString reason;
};

DocumentRead readDocumentFile(const QString& path);

// What is wrong with a document, with its place where the reader knows it;
// the document's keys escaped as printableText escapes a device's text.
QString describeDocumentError(const DocumentError& error);
