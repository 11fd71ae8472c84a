#include "history/HistoryAppend.h"

#include "history/HistoryChain.h"
#include "history/HistoryFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace {

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor, which releases the lock, on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool lockWithin(int fd, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (deadline.hasExpired()) {
            errno = EWOULDBLOCK;
            return false;
        }
        ::poll(nullptr, 0, 5);
    }
    return true;
}

// The file's last line (without its line end) and whether it has one, read
// backwards from size; nothing when the line is longer than a record can be.
struct LastLine {
    QByteArray bytes;
    bool ended = true;
};

std::variant<LastLine, QString> lastLine(int fd, qint64 size) {
    if (size == 0) {
        return LastLine{};
    }
    // A line of the longest length, its line end, and the line end before it.
    const qint64 window = std::min<qint64>(size, kMaxHistoryLineBytes + 2);
    QByteArray tail(window, '\0');
    qint64 done = 0;
    while (done < window) {
        const ssize_t got = ::pread(fd, tail.data() + done, static_cast<size_t>(window - done),
                                    size - window + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 ? systemReason() : QStringLiteral("the file shrank while it was read");
        }
        done += got;
    }
    LastLine last;
    last.ended = tail.endsWith('\n');
    const QByteArray body = last.ended ? tail.chopped(1) : tail;
    const qsizetype start = body.lastIndexOf('\n');
    if (start < 0 && window < size) {
        return QString();
    }
    last.bytes = body.mid(start + 1);
    if (last.bytes.size() > kMaxHistoryLineBytes) {
        return QString();
    }
    return last;
}

void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<QString> appendHistoryRecord(const HistoryLocation& location, HistoryRecord& record) {
    const QString& path = location.path;
    auto opened = openHistoryFile(path, HistoryOpen::Append, location.isDefault);
    if (const QString* reason = std::get_if<QString>(&opened)) {
        return *reason;
    }
    const Descriptor file(std::get<int>(opened));
    const int fd = file.get();
    if (!lockWithin(fd, kHistoryLockWaitMs)) {
        return errno == EWOULDBLOCK
                   ? QStringLiteral("%1 stayed locked by another program for %2 s")
                         .arg(path)
                         .arg(kHistoryLockWaitMs / 1000)
                   : QStringLiteral("cannot lock %1: %2").arg(path, systemReason());
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return QStringLiteral("cannot read %1: %2").arg(path, systemReason());
    }
    const qint64 size = status.st_size;
    const auto last = lastLine(fd, size);
    if (const QString* reason = std::get_if<QString>(&last)) {
        if (reason->isEmpty()) {
            return QStringLiteral("%1 ends in a line longer than %2 bytes: not a change history")
                .arg(path)
                .arg(kMaxHistoryLineBytes);
        }
        return QStringLiteral("cannot read %1: %2").arg(path, *reason);
    }
    const LastLine& before = std::get<LastLine>(last);
    record.prev = size == 0 ? firstHistoryPrev() : historyLineHash(before.bytes);
    QByteArray bytes = before.ended ? QByteArray() : QByteArrayLiteral("\n");
    bytes += historyRecordLine(record);
    bytes += '\n';

    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            const QString reason = step < 0 ? systemReason() : QStringLiteral("nothing written");
            // The lock is still held: no other record follows the part
            // written, which is taken back so that no half record stays.
            [[maybe_unused]] const int undone = ::ftruncate(fd, size);
            return QStringLiteral("cannot write %1: %2").arg(path, reason);
        }
        written += step;
    }
    if (::fdatasync(fd) != 0) {
        const QString reason = systemReason();
        [[maybe_unused]] const int undone = ::ftruncate(fd, size);
        return QStringLiteral("cannot sync %1: %2").arg(path, reason);
    }
    if (size == 0) {
        // A new file is durable once its folder's entry for it is.
        syncFolderOf(path);
    }
    return std::nullopt;
}
