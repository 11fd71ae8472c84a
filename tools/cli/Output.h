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

private:
    bool json_;
    std::mutex mutex_;
};

// The exit statuses; with several devices the program ends with the highest.
enum ExitStatus : int {
    kDone = 0,
    kUsageError = 1,
    kNoDevice = 2,
    kNotTaken = 3,
    kInvalidDocument = 4,
};

// A command's bytes in C notation ("\r!dropnr 44\r"), as a technician reads
// them in the trace.
QString escapedCommand(const std::string& command);

// The present moment in UTC with milliseconds, for JSON lines.
QString timestampNow();
