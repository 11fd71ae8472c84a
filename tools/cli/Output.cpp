#include "cli/Output.h"

#include "cli/CliText.h"
#include "device/PrintableText.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

void Output::message(const QString& line) {
    // A message may hold a path or an argument the operator gave beside the
    // device's text, which is escaped already.
    const QByteArray bytes = terminalSafe(line).toUtf8() + '\n';
    const std::lock_guard lock(mutex_);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void Output::result(const QString& line, const QJsonObject& object) {
    write(json_ ? QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'
                : terminalSafe(line).toUtf8() + '\n');
}

void Output::write(const QByteArray& bytes) {
    const std::lock_guard lock(mutex_);
    writeLocked(bytes);
}

int Output::error(int status, const QString& message, const char* result) {
    this->message(message);
    if (json_) {
        this->result(QString(), QJsonObject{{QStringLiteral("result"), QLatin1String(result)},
                                            {QStringLiteral("exit"), status},
                                            {QStringLiteral("message"), message}});
    }
    return status;
}

bool Output::finish() {
    const std::lock_guard lock(mutex_);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        noteFailureLocked();
    }
    return !failed_;
}

bool Output::failed() {
    const std::lock_guard lock(mutex_);
    return failed_;
}

bool Output::readerGone() {
    const std::lock_guard lock(mutex_);
    if (failed_) {
        return true;
    }
    // A pipe without a reader reports an error to poll, a socket or terminal
    // without its other end a hang-up; a file or a device never does.
    pollfd descriptor{STDOUT_FILENO, POLLOUT, 0};
    if (::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & (POLLERR | POLLHUP)) != 0) {
        errno = EPIPE;
        noteFailureLocked();
    }
    return failed_;
}

void Output::writeLocked(const QByteArray& bytes) {
    // After a failure nothing more is written: the output is incomplete
    // anyway, and a reader should not take what follows for the whole.
    if (failed_) {
        return;
    }
    const auto size = static_cast<size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stdout) != size || std::fflush(stdout) != 0) {
        noteFailureLocked();
    }
}

void Output::noteFailureLocked() {
    const int error = errno;
    if (failed_) {
        return;
    }
    failed_ = true;
    const QByteArray line =
        text(Text::StdoutNotWritten).arg(QString::fromLocal8Bit(std::strerror(error))).toUtf8() +
        '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

QString escapedCommand(const std::string& command) {
    QString text;
    for (const char byte : command) {
        if (byte == '\r') {
            text += QLatin1String("\\r");
        } else {
            text += QLatin1Char(byte);
        }
    }
    return text;
}

QString timestampNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
