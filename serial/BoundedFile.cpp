#include "serial/BoundedFile.h"

#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileRead failure(FileReadError error, int systemError = 0) {
    FileRead read;
    read.error = error;
    if (systemError != 0) {
        read.systemReason = qt_error_string(systemError);
        read.systemError = systemError;
    }
    return read;
}

// Refuses what is not a regular file by what the system says it is.
FileReadError kindError(const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return FileReadError::None;
    }
    return S_ISDIR(status.st_mode) ? FileReadError::Directory : FileReadError::NotRegularFile;
}

// Closes the descriptor however the read ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

FileRead readBoundedFile(const QString& path) {
    const QByteArray nativePath = QFile::encodeName(path);
    // Looked at before the open, so that no device is opened at all (opening
    // some has effects of its own).
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0) {
        const int error = errno;
        // A link that leads nowhere is something at the path all the same,
        // and not to be taken for no file.
        const bool nothingThere = error == ENOENT && ::lstat(nativePath.constData(), &status) != 0;
        return failure(nothingThere ? FileReadError::Missing : FileReadError::System, error);
    }
    if (const FileReadError kind = kindError(status); kind != FileReadError::None) {
        return failure(kind);
    }
    // Non-blocking, so that a FIFO put in the file's place meanwhile opens at
    // once, and is then refused by the look at what was opened.
    const Descriptor file(
        ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) {
        const int error = errno;
        return failure(error == ENOENT ? FileReadError::Missing : FileReadError::System, error);
    }
    if (::fstat(file.fd(), &status) != 0) {
        return failure(FileReadError::System, errno);
    }
    if (const FileReadError kind = kindError(status); kind != FileReadError::None) {
        return failure(kind);
    }
    if (status.st_size > kMaxFileBytes) {
        return failure(FileReadError::TooLarge);
    }
    // One byte beyond the bound tells a file that grew since the look at its
    // size.
    FileRead read;
    read.bytes.resize(kMaxFileBytes + 1);
    qint64 filled = 0;
    while (filled < read.bytes.size()) {
        const ssize_t count = ::read(file.fd(), read.bytes.data() + filled,
                                     static_cast<size_t>(read.bytes.size() - filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return failure(FileReadError::System, errno);
        }
        if (count == 0) {
            break;
        }
        filled += count;
    }
    if (filled > kMaxFileBytes) {
        return failure(FileReadError::TooLarge);
    }
    read.bytes.truncate(filled);
    return read;
}

QString describeFileReadError(const FileRead& read) {
    switch (read.error) {
    case FileReadError::None:
        return {};
    case FileReadError::Directory:
        return QStringLiteral("is a directory, not a file");
    case FileReadError::NotRegularFile:
        return QStringLiteral("is not a regular file (a FIFO, device or socket)");
    case FileReadError::TooLarge:
        return QStringLiteral("is larger than 1 MiB");
    case FileReadError::Missing:
    case FileReadError::System:
        break;
    }
    return read.systemReason;
}
