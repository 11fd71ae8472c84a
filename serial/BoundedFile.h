#pragma once

#include <QByteArray>
#include <QString>

// Documents and the ports file are small; anything larger is not one of them,
// and reading it whole would cost memory and time without end.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// Why a file was not read.
enum class FileReadError {
    None,
    // Nothing exists at the path (not even a link that leads nowhere).
    Missing,
    Directory,
    // A FIFO, a device, a socket: nothing that holds a file's bytes.
    NotRegularFile,
    // More than kMaxFileBytes.
    TooLarge,
    // The system refused the open or the read; systemReason says why.
    System,
};

struct FileRead {
    QByteArray bytes;
    FileReadError error = FileReadError::None;
    // The system's reason for FileReadError::System (and Missing).
    QString systemReason;
    // The system's error number behind systemReason, 0 when there is none.
    int systemError = 0;

    bool ok() const { return error == FileReadError::None; }
};

// Reads the regular file at path whole when it holds at most kMaxFileBytes.
// Anything but a regular file is refused before a byte is read, and no step
// waits: a FIFO without a writer or a device that never ends cannot hold the
// caller.
FileRead readBoundedFile(const QString& path);

// The reason in English, for the command line and the messages that quote it.
QString describeFileReadError(const FileRead& read);
