#include "serial/UucpLock.h"

#include "serial/BoundedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file holds a process id and a program name, a few dozen bytes; what
// lies beyond this is not read.
constexpr qint64 kLockReadBytes = 256;
// A program's name is shown to the operator; a longer one is cut.
constexpr int kMaxProgramChars = 64;

const QString kDevPrefix = QStringLiteral("/dev/");

// A name read from outside, made fit to show: trimmed, bounded, and anything
// unprintable replaced.
QString shownName(const QByteArray& bytes) {
    QString name = QString::fromUtf8(bytes).trimmed().left(kMaxProgramChars);
    for (QChar& c : name) {
        if (!c.isPrint()) {
            c = QLatin1Char('?');
        }
    }
    return name;
}

// Whether the process exists: one that belongs to another user still does.
bool processRunning(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The process id on the first line ("%10d" pads it with spaces), 0 when it is
// not one.
qint64 lockPid(const QByteArray& firstLine) {
    const QByteArray digits = firstLine.trimmed();
    if (digits.isEmpty() || digits.size() > 10) {
        return 0;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    const qint64 pid = digits.toLongLong();
    return pid <= INT_MAX ? pid : 0;
}

enum class Read { Missing, Read, Failed, NoDescriptors };

// Reads the start of the lock file at path; a link or anything but a regular
// file is no lock this tool can read.
Read readLockFile(const QString& path, QByteArray& bytes, int& error) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        if (error == ENOENT) {
            return Read::Missing;
        }
        return error == EMFILE || error == ENFILE ? Read::NoDescriptors : Read::Failed;
    }
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    bytes.resize(kLockReadBytes);
    qint64 filled = 0;
    while (ok && filled < kLockReadBytes) {
        const ssize_t count =
            ::read(fd, bytes.data() + filled, static_cast<size_t>(kLockReadBytes - filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        ok = count >= 0;
        if (count <= 0) {
            break;
        }
        filled += count;
    }
    ::close(fd);
    bytes.resize(filled);
    return ok ? Read::Read : Read::Failed;
}

// What one lock file says: Free when it is missing or its process has ended.
LockFileHolder examine(const QString& path) {
    LockFileHolder holder;
    holder.file = path;
    QByteArray bytes;
    int error = 0;
    switch (readLockFile(path, bytes, error)) {
    case Read::Missing:
        holder.state = LockFileHolder::State::Free;
        return holder;
    case Read::NoDescriptors:
        holder.state = LockFileHolder::State::NoDescriptors;
        holder.reason = qt_error_string(error);
        return holder;
    case Read::Failed:
        holder.state = LockFileHolder::State::Unreadable;
        return holder;
    case Read::Read:
        break;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    holder.pid = lockPid(lines.value(0));
    if (holder.pid <= 0) {
        holder.state = LockFileHolder::State::Unreadable;
        return holder;
    }
    if (!processRunning(holder.pid)) {
        holder.state = LockFileHolder::State::Free;
        holder.pid = 0;
        return holder;
    }
    holder.state = LockFileHolder::State::Held;
    holder.program = shownName(lines.value(1));
    if (holder.program.isEmpty()) {
        holder.program = holderProgramName(holder.pid);
    }
    return holder;
}

// The names other programs give the device, this tool's own first: that is
// the file the open would take over, so a live lock there must be found.
QStringList lockNames(const QString& openedPath, const QString& devicePath) {
    QStringList names{ownLockName(devicePath)};
    // minicom, lockdev and ser2net name the lock after the last part of the
    // path they opened; outside /dev that part (a link "ttyUSB0" to a
    // simulator's terminal) says nothing about which device it is.
    for (const QString& path : {devicePath, openedPath}) {
        if (path.startsWith(kDevPrefix)) {
            names.append(QStringLiteral("LCK..") + QFileInfo(path).fileName());
        }
    }
    names.append(ownLockName(openedPath));
    names.removeDuplicates();
    return names;
}

} // namespace

QString ownLockName(const QString& devicePath) {
    QString name =
        devicePath.startsWith(kDevPrefix) ? devicePath.mid(kDevPrefix.size()) : devicePath;
    return QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString holderProgramName(qint64 pid) {
    return shownName(readBoundedFile(QStringLiteral("/proc/%1/comm").arg(pid)).bytes);
}

LockFileHolder findLockHolder(const QString& openedPath, const QString& devicePath) {
    const QString directory = QString::fromLatin1(kLockDirectory) + QLatin1Char('/');
    for (const QString& name : lockNames(openedPath, devicePath)) {
        // No file can have a longer name, so no program holds one.
        if (QFile::encodeName(name).size() > kMaxLockNameBytes) {
            continue;
        }
        const LockFileHolder holder = examine(directory + name);
        if (holder.state != LockFileHolder::State::Free) {
            return holder;
        }
    }
    return LockFileHolder();
}
