#pragma once

#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// A record of every byte that channels send and receive, one timestamped line
// per write or read, for support and for a technician studying how a device
// behaves. Several channels on several threads may share one trace.
//
//   2026-12-15T08:37:12.123456Z ttyUSB0 TX "\r?version\r"
//   2026-12-15T08:37:12.125012Z ttyUSB0 RX "Nolvane Dispenser Firmware 1.07,HW2\r"
class SerialTrace {
public:
    enum class Direction { Sent, Received };

    // Creates or empties the file. False, with errorText() saying why, when
    // it cannot be written.
    bool open(const QString& path);
    QString errorText() const;

    void record(const QString& port, Direction direction, const char* data, qint64 length);

    // Called once, at the first line that cannot be written (a full disk, a
    // device that refuses writes), with the reason; nothing is recorded after
    // that. Set it before the trace is shared between threads.
    void onWriteFailed(std::function<void(const QString& reason)> report);
    // Whether a line could not be written.
    bool failed() const;

    // The trace named by the environment variable NOLVANE_TRACE; nothing when
    // the variable is unset or empty, or when the file cannot be written
    // (said on standard error).
    static std::unique_ptr<SerialTrace> fromEnvironment();

private:
    mutable std::mutex mutex_;
    QFile file_;
    bool failed_ = false;
    std::function<void(const QString&)> reportFailure_;
};
