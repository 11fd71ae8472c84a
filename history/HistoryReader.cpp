#include "history/HistoryReader.h"

#include "history/HistoryFile.h"
#include "history/HistoryRecord.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace {

constexpr qint64 kChunkBytes = 256 * 1024;

} // namespace

HistoryReader::~HistoryReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<QString> HistoryReader::open(const QString& path, bool missingIsEmpty) {
    path_ = path;
    struct stat found {};
    if (missingIsEmpty && ::lstat(QFile::encodeName(path).constData(), &found) != 0 &&
        errno == ENOENT) {
        remaining_ = 0;
        return std::nullopt;
    }
    auto opened = openHistoryFile(path, HistoryOpen::Read);
    if (const QString* reason = std::get_if<QString>(&opened)) {
        return *reason;
    }
    fd_ = std::get<int>(opened);
    // The size under a shared lock is one between two appends. A lock that
    // does not come at once (an append syncing) is waited for briefly; a
    // file that cannot be locked is read to the size it has.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
            break;
        }
        ::usleep(5000);
    }
    struct stat status {};
    const int statted = ::fstat(fd_, &status);
    ::flock(fd_, LOCK_UN);
    if (statted != 0) {
        return QStringLiteral("cannot read %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    remaining_ = status.st_size;
    return std::nullopt;
}

bool HistoryReader::fill() {
    if (remaining_ <= 0) {
        return false;
    }
    buffer_.remove(0, position_);
    position_ = 0;
    const qsizetype old = buffer_.size();
    const qint64 want = std::min(kChunkBytes, remaining_);
    buffer_.resize(old + want);
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data() + old, static_cast<size_t>(want));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            buffer_.resize(old);
            error_ = got < 0 ? QStringLiteral("cannot read %1: %2")
                                   .arg(path_, QString::fromLocal8Bit(std::strerror(errno)))
                             : QStringLiteral("%1 shrank while it was read").arg(path_);
            remaining_ = 0;
            return false;
        }
        buffer_.resize(old + got);
        remaining_ -= got;
        return true;
    }
}

std::optional<HistoryLine> HistoryReader::next() {
    HistoryLine line;
    line.number = number_ + 1;
    for (;;) {
        const qsizetype end = buffer_.indexOf('\n', position_);
        if (end >= 0) {
            if (!line.overlong) {
                line.bytes = buffer_.mid(position_, end - position_);
                line.overlong = line.bytes.size() > kMaxHistoryLineBytes;
                if (line.overlong) {
                    line.bytes.clear();
                }
            }
            position_ = end + 1;
            ++number_;
            return line;
        }
        // No line end in what is held: a line longer than a record is
        // dropped as it is read, so that memory stays bounded.
        if (buffer_.size() - position_ > kMaxHistoryLineBytes) {
            line.overlong = true;
            position_ = buffer_.size();
        }
        if (!fill()) {
            break;
        }
    }
    if (!error_.isEmpty() || (position_ >= buffer_.size() && !line.overlong)) {
        return std::nullopt;
    }
    if (!line.overlong) {
        line.bytes = buffer_.mid(position_);
    }
    position_ = buffer_.size();
    line.ended = false;
    ++number_;
    return line;
}
