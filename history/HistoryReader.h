#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the history a line at a time, in bounded memory whatever the file's
// size: a line longer than kMaxHistoryLineBytes is given as overlong, without
// its bytes, and skipped to its end. The reader reads the file as it was
// when it opened (up to the size it had under the appenders' lock), so that
// an append going on meanwhile is neither half read nor taken for a cut line.
struct HistoryLine {
    // From 1.
    qint64 number = 0;
    // The line without its line end; empty when overlong.
    QByteArray bytes;
    bool overlong = false;
    // False for a last line without its line end: an append that did not
    // finish.
    bool ended = true;
};

class HistoryReader {
public:
    HistoryReader() = default;
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Opens the file; why not, in English, or nothing. A missing file is an
    // empty history only where missingIsEmpty says so.
    std::optional<QString> open(const QString& path, bool missingIsEmpty);
    // The next line, or nothing at the end or after a read error.
    std::optional<HistoryLine> next();
    // Why the last next() ended early, or empty.
    QString error() const { return error_; }

private:
    bool fill();

    int fd_ = -1;
    qint64 remaining_ = 0;
    qint64 number_ = 0;
    QByteArray buffer_;
    qsizetype position_ = 0;
    QString path_;
    QString error_;
};
