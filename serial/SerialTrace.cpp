#include "serial/SerialTrace.h"

#include <QByteArray>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

// UTC with microseconds: exchanges are a few milliseconds apart, and the gap
// between a command and its reply is what a technician looks for.
QByteArray timestamp() {
    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%06lldZ",
                  static_cast<long long>(micros % 1000000));
    return QByteArray(text);
}

// The bytes in C notation, so that carriage returns and stray binary bytes
// stay visible on one line.
QByteArray quoted(const char* data, qint64 length) {
    QByteArray text("\"");
    for (qint64 i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == '\r') {
            text += "\\r";
        } else if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\\' || byte == '"') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        } else {
            text += static_cast<char>(byte);
        }
    }
    text += '"';
    return text;
}

} // namespace

bool SerialTrace::open(const QString& path) {
    const std::lock_guard lock(mutex_);
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

QString SerialTrace::errorText() const {
    return file_.errorString();
}

void SerialTrace::record(const QString& port, Direction direction, const char* data,
                         qint64 length) {
    if (length <= 0) {
        return;
    }
    QByteArray line = timestamp();
    line += ' ';
    line += port.toUtf8();
    line += direction == Direction::Sent ? " TX " : " RX ";
    line += quoted(data, length);
    line += '\n';
    const std::lock_guard lock(mutex_);
    if (!file_.isOpen() || failed_) {
        return;
    }
    // Flushed line by line, so that the trace of a program that is killed or
    // hangs still holds its last exchange.
    if (file_.write(line) == line.size() && file_.flush()) {
        return;
    }
    failed_ = true;
    if (reportFailure_) {
        reportFailure_(file_.errorString());
    }
}

void SerialTrace::onWriteFailed(std::function<void(const QString& reason)> report) {
    const std::lock_guard lock(mutex_);
    reportFailure_ = std::move(report);
}

bool SerialTrace::failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
}

std::unique_ptr<SerialTrace> SerialTrace::fromEnvironment() {
    const QString path = qEnvironmentVariable("NOLVANE_TRACE");
    if (path.isEmpty()) {
        return nullptr;
    }
    auto trace = std::make_unique<SerialTrace>();
    if (!trace->open(path)) {
        std::fprintf(stderr, "NOLVANE_TRACE: %s: %s\n", qPrintable(path),
                     qPrintable(trace->errorText()));
        return nullptr;
    }
    return trace;
}
