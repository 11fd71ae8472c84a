#include "history/HistoryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What kind of file the mode says, for a refusal; empty for a regular file.
QString kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QString();
    case S_IFDIR:
        return QStringLiteral("a directory");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFCHR:
        return QStringLiteral("a character device");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    default:
        break;
    }
    return QStringLiteral("no regular file");
}

QString notRegular(const QString& path, const QString& kind) {
    return QStringLiteral("%1 is %2, not a regular file").arg(path, kind);
}

} // namespace

std::variant<int, QString> openHistoryFile(const QString& path, HistoryOpen mode,
                                           bool createFolders) {
    const QByteArray name = QFile::encodeName(path);
    struct stat found {};
    if (::stat(name.constData(), &found) == 0) {
        if (const QString kind = kindOf(found.st_mode); !kind.isEmpty()) {
            return notRegular(path, kind);
        }
    } else if (errno != ENOENT || mode == HistoryOpen::Read) {
        return QStringLiteral("cannot open %1: %2").arg(path, systemReason());
    } else if (createFolders && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("cannot create the folder of %1").arg(path);
    }
    // Read and write: the append reads the last line for the chain.
    // Non-blocking and without a controlling terminal, in case the path
    // became a FIFO or a device since the look above; the descriptor is then
    // set blocking again for the regular file it must be.
    const int flags = mode == HistoryOpen::Append ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY;
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        return QStringLiteral("cannot open %1: %2").arg(path, systemReason());
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const QString reason = systemReason();
        ::close(fd);
        return QStringLiteral("cannot open %1: %2").arg(path, reason);
    }
    if (const QString kind = kindOf(opened.st_mode); !kind.isEmpty()) {
        ::close(fd);
        return notRegular(path, kind);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
