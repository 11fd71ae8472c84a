#pragma once

#include <QString>

// The check of a whole history: every line a record of the right form, each
// chained to the line before it. Read as a stream, in bounded memory.
struct HistoryVerification {
    enum class Outcome {
        // Every line is a record and the chain holds.
        Intact,
        // The first line that breaks it: line and reason say which and why.
        Broken,
        // The file could not be read (missing, no regular file, a read
        // error): reason says why.
        Unreadable,
    };
    Outcome outcome = Outcome::Intact;
    // The records checked before the end or the break.
    qint64 records = 0;
    qint64 line = 0;
    QString reason;
};

// Checks the history at path. A last line without its line end is reported
// as a cut record (an append that did not finish); a line that is no record
// (garbage, an overlong line, a record whose fields are wrong) with what is
// wrong; a record whose prev is not the hash of the line before it as a
// break of the chain.
HistoryVerification verifyHistory(const QString& path);
