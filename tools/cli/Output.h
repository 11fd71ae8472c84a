#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <mutex>
#include <string>

// Where the program speaks: messages for a person on standard error, results
// on standard output, as text or, under --json, as one JSON object per line.
// Devices handled in parallel write through one Output, a line at a time, so
// that their lines never interleave.
class Output {
public:
    explicit Output(bool json) : json_(json) {}

    bool json() const { return json_; }

    // A line on standard error.
    void message(const QString& line);
    // A result: the text line, or under --json the object as one line.
    void result(const QString& line, const QJsonObject& object);
    // Text for standard output as it is (a document, a block of lines).
    void write(const QByteArray& bytes);
    // An end that concerns no single device (a usage error, an unreadable
    // document, no device found, an interruption before any device): the
    // message on standard error and, under --json,
    // {"result": result, "exit": status, "message": ...}. Returns status.
    int error(int status, const QString& message, const char* result = "error");

    // Flushes standard output. False when any write or flush of standard
    // output failed (a full disk, a closed pipe); the first failure has then
    // been said on standard error.
    bool finish();
    // Whether a write to standard output has failed; a command that would
    // go on writing (watch) ends then.
    bool failed();
    // Whether standard output is a pipe or socket whose reader has gone (or a
    // terminal that has hung up), found without writing; once so, it counts
    // as failed and that has been said on standard error. A command that
    // writes only now and then (watch) asks this between its writes.
    bool readerGone();

private:
    // Writes to standard output; the caller holds mutex_.
    void writeLocked(const QByteArray& bytes);
    void noteFailureLocked();

    bool json_;
    bool failed_ = false;
    std::mutex mutex_;
};

// The exit statuses; with several devices the program ends with the highest.
enum ExitStatus : int {
    kDone = 0,
    kUsageError = 1,
    // Standard output or the trace could not be written.
    kOutputFailed = 1,
    kNoDevice = 2,
    kNotTaken = 3,
    kInvalidDocument = 4,
    // Ended by a signal: kInterruptedBase plus its number, as a shell reports it.
    kInterruptedBase = 128,
};

// A command's bytes in C notation ("\r!dropnr 44\r"), as a technician reads
// them in the trace.
QString escapedCommand(const std::string& command);

// The present moment in UTC with milliseconds, for JSON lines.
QString timestampNow();
