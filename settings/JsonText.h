#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Scans of JSON text that the parsed values no longer show: where in the text
// an offset lies, and keys given twice in one object.

// A place in a text: line and column, both counted from 1. Columns count
// characters, not bytes, so that they match what an editor shows.
struct TextPosition {
    int line = 1;
    int column = 1;
};

// The position of byte offset in the UTF-8 text; an offset beyond the end
// counts as the end. A byte-order mark at the start takes no column.
TextPosition textPosition(const QByteArray& text, qsizetype offset);

// A key given a second time in the same object: its path ("settings.dropNr",
// array elements as "[2]") and the position of its opening quote.
struct DuplicateKey {
    QString path;
    TextPosition position;
};

// The first key, in text order, that repeats a key of its object. Escapes are
// decoded before keys are compared, so "a" and "\u0061" are the same key.
// Meant for text that a JSON parser has accepted; any other text gives some
// result or none, and is never read beyond its end.
std::optional<DuplicateKey> findDuplicateKey(const QByteArray& text);
