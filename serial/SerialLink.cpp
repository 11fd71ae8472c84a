#include "serial/SerialLink.h"

#include "serial/BoundedFile.h"
#include "serial/ComPorts.h"
#include "serial/PortsFile.h"
#include "serial/SerialTrace.h"
#include "serial/UucpLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPort>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// A command is a few dozen bytes; one that the port has not taken within this
// time is given up, as a single stuck byte would be.
constexpr int kWriteGiveUpMs = 1000;

bool isPortGone(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
           error == QSerialPort::WriteError;
}

// The process holding the lock on the device behind fd, as the system's
// table of locks names it ("1: FLOCK ADVISORY WRITE PID MAJ:MIN:INODE 0 EOF",
// the device numbers in hexadecimal); 0 when it is not found there.
qint64 lockHolder(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return 0;
    }
    const QString wanted = QStringLiteral("%1:%2:%3")
                               .arg(major(status.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(status.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(static_cast<qulonglong>(status.st_ino));
    const FileRead locks = readBoundedFile(QStringLiteral("/proc/locks"));
    for (const QByteArray& line : locks.bytes.split('\n')) {
        const QStringList fields =
            QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Waiting requests are marked "->" and hold nothing.
        if (fields.size() >= 6 && fields[1] == QLatin1String("FLOCK") && fields[5] == wanted) {
            return fields[4].toLongLong();
        }
    }
    return 0;
}

bool isDescriptorShortage(int error) {
    return error == EMFILE || error == ENFILE;
}

// The system's reason when the process or the system has fewer than `needed`
// file descriptors to spare, 0 otherwise. Qt reports a shortage in its own
// steps as something else (QSerialPort's lock file as a refused permission,
// a socket as a network error), so it is looked for after a failed open.
int descriptorShortage(int needed) {
    std::vector<int> taken;
    int error = 0;
    while (static_cast<int>(taken.size()) < needed) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = isDescriptorShortage(errno) ? errno : 0;
            break;
        }
        taken.push_back(fd);
    }
    for (const int fd : taken) {
        ::close(fd);
    }
    return error;
}

// The real path of the device behind fd, which is what the open was asked
// for; path itself when the system's name for it does not lead to the same
// device (it was removed or replaced meanwhile, or is no device).
QString realDevicePath(int fd, const QString& path) {
    char target[PATH_MAX];
    const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0) {
        return path;
    }
    target[length] = '\0';
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || ::stat(target, &named) != 0 ||
        !S_ISCHR(named.st_mode) || named.st_rdev != opened.st_rdev) {
        return path;
    }
    return QFile::decodeName(QByteArray(target, static_cast<int>(length)));
}

} // namespace

struct SerialLink::Core {
    static void releaseDeviceLock(SerialLink& link) {
        if (link.lockDescriptor_ >= 0) {
            ::close(link.lockDescriptor_);
            link.lockDescriptor_ = -1;
        }
    }

    static void closeChannel(SerialLink& link) {
        QIODevice* port = link.portHandle_;
        // Cleared before closing: closing a vanished device reports an error of
        // its own, which must not be taken for a second loss.
        link.isOpen_ = false;
        link.portHandle_ = nullptr;
        if (port != nullptr && port->isOpen()) {
            port->close();
        }
        releaseDeviceLock(link);
    }

    // Reports from the port may arrive during an exchange or, between exchanges,
    // from the event loop. A port that is gone keeps reporting its error as long
    // as it stays open, so it is closed at once.
    static void onPortError(SerialLink& link, QSerialPort::SerialPortError error) {
        if (!link.isOpen_ || !isPortGone(error)) {
            return;
        }
        closeChannel(link);
        link.portLost_ = true;
    }

    static QSerialPort* openPortObject(SerialLink& link) {
        if (link.portObject_ == nullptr) {
            link.portObject_ = new QSerialPort;
            // Unlimited: a reply line is short, and bytes that the port has taken
            // in stay queued for the next read however many arrive meanwhile.
            link.portObject_->setReadBufferSize(0);
            QObject::connect(
                link.portObject_, &QSerialPort::errorOccurred, link.portObject_,
                [&link](QSerialPort::SerialPortError error) { onPortError(link, error); });
        }
        return link.portObject_;
    }

    // A connection the server ended or the network broke is a lost port, like a
    // local device that vanished; its reason is kept for the operator.
    static void onConnectionLost(SerialLink& link, NetworkPort::Failure reason) {
        if (!link.isOpen_) {
            return;
        }
        closeChannel(link);
        link.portLost_ = true;
        link.lossReason_ = reason;
    }

    static NetworkPort* openNetworkObject(SerialLink& link) {
        if (link.networkObject_ == nullptr) {
            link.networkObject_ = new NetworkPort;
            QObject::connect(
                link.networkObject_, &NetworkPort::connectionLost, link.networkObject_,
                [&link](NetworkPort::Failure reason) { onConnectionLost(link, reason); });
        }
        return link.networkObject_;
    }

    static bool isNetworkChannel(const SerialLink& link) {
        return link.portHandle_ != nullptr && link.portHandle_ == link.networkObject_;
    }

    static bool channelOpen(const SerialLink& link) {
        return link.isOpen_ && link.portHandle_ != nullptr;
    }

    // Bytes the operating system has received are not counted by the port until
    // it is asked to take them in; a zero wait does that without blocking.
    static bool byteWaiting(const SerialLink& link, QIODevice* port) {
        if (port->bytesAvailable() > 0) {
            return true;
        }
        port->waitForReadyRead(0);
        return channelOpen(link) && port->bytesAvailable() > 0;
    }

    static bool waitForByte(const SerialLink& link, QIODevice* port, int timeoutMs) {
        if (byteWaiting(link, port)) {
            return true;
        }
        if (!channelOpen(link)) {
            return false;
        }
        port->waitForReadyRead(timeoutMs);
        return channelOpen(link) && port->bytesAvailable() > 0;
    }

    static void traceBytes(const SerialLink& link, SerialTrace::Direction direction,
                           const char* data, qint64 length) {
        if (link.trace_ != nullptr) {
            link.trace_->record(link.portName_, direction, data, length);
        }
    }

    static void traceReceived(const SerialLink& link, const QByteArray& bytes) {
        traceBytes(link, SerialTrace::Direction::Received, bytes.constData(), bytes.size());
    }

    // The report of a failed open starts afresh, so that nothing of an earlier
    // one is taken for part of it.
    static void recordOpenFailure(SerialLink& link, const QString& path, const QString& reason,
                                  bool permissionError) {
        OpenFailure failure;
        failure.error = reason;
        failure.target = path;
        // The port reports a port held by another program as a permission error
        // too; only a device this user may not open is a matter of permission.
        failure.permissionDenied =
            permissionError && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0;
        link.lastOpenFailure_ = failure;
    }

    static void recordBusy(SerialLink& link, const QString& path, qint64 holderPid) {
        recordOpenFailure(link, path, QString(), false);
        OpenFailure& failure = link.lastOpenFailure_;
        failure.busy = true;
        failure.holderPid = holderPid;
        failure.holderProgram = holderPid > 0 ? holderProgramName(holderPid) : QString();
        failure.error = holderPid > 0 ? QStringLiteral("in use by %1 (PID %2)")
                                            .arg(failure.holderProgram.isEmpty()
                                                     ? QStringLiteral("another program")
                                                     : failure.holderProgram)
                                            .arg(holderPid)
                                      : QStringLiteral("in use by another program");
    }

    static void recordNoDescriptors(SerialLink& link, const QString& path, const QString& reason) {
        recordOpenFailure(link, path, QStringLiteral("no file descriptor left (%1)").arg(reason),
                          false);
        link.lastOpenFailure_.outOfDescriptors = true;
    }

    // Another program's lock file holds the device, or cannot be looked at.
    static void recordLockFile(SerialLink& link, const QString& path,
                               const LockFileHolder& holder) {
        if (holder.state == LockFileHolder::State::NoDescriptors) {
            recordNoDescriptors(link, path, holder.reason);
            return;
        }
        recordOpenFailure(link, path, QString(), false);
        OpenFailure& failure = link.lastOpenFailure_;
        failure.busy = true;
        failure.lockFile = holder.file;
        if (holder.state == LockFileHolder::State::Held) {
            failure.holderPid = holder.pid;
            failure.holderProgram = holder.program;
            failure.error = QStringLiteral("in use by %1 (PID %2, lock file %3)")
                                .arg(holder.program.isEmpty() ? QStringLiteral("another program")
                                                              : holder.program)
                                .arg(holder.pid)
                                .arg(holder.file);
        } else {
            failure.error = QStringLiteral("locked by %1, which names no process").arg(holder.file);
        }
    }

    // Before QSerialPort writes its lock file: it would take over the lock
    // of another program that it cannot tell from a stale one, and cannot
    // lock under a name longer than a file name may be.
    static bool checkLockFiles(SerialLink& link, const QString& path, const QString& devicePath) {
        const int nameBytes = static_cast<int>(QFile::encodeName(ownLockName(devicePath)).size());
        if (nameBytes > kMaxLockNameBytes) {
            recordOpenFailure(link, path,
                              QStringLiteral("cannot be locked: the name of its lock file would be "
                                             "%1 bytes long, more than the %2 a file name may "
                                             "have (the device's real path %3 is too long)")
                                  .arg(nameBytes)
                                  .arg(kMaxLockNameBytes)
                                  .arg(devicePath),
                              false);
            return false;
        }
        const LockFileHolder holder = findLockHolder(path, devicePath);
        if (holder.state != LockFileHolder::State::Free) {
            recordLockFile(link, path, holder);
            return false;
        }
        return true;
    }

    // Locks the device itself through a descriptor of its own, which stays open
    // with the port: every open of this tool, under whatever name and with
    // whatever rights, asks for the same lock and finds it taken.
    static bool lockDevice(SerialLink& link, const QString& path) {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            // A device opened for exclusive use by another program refuses
            // further opens with EBUSY.
            if (error == EBUSY) {
                recordBusy(link, path, 0);
                return false;
            }
            if (isDescriptorShortage(error)) {
                recordNoDescriptors(link, path, qt_error_string(error));
                return false;
            }
            recordOpenFailure(link, path, qt_error_string(error),
                              error == EACCES || error == EPERM);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const qint64 holder = error == EWOULDBLOCK ? lockHolder(fd) : 0;
            ::close(fd);
            if (error != EWOULDBLOCK) {
                recordOpenFailure(link, path, qt_error_string(error), false);
                return false;
            }
            recordBusy(link, path, holder);
            return false;
        }
        link.lockDescriptor_ = fd;
        return true;
    }

    static void acceptOpen(SerialLink& link, QIODevice* port, const QString& name) {
        link.isOpen_ = true;
        link.portHandle_ = port;
        link.portName_ = name;
        link.portLost_ = false;
        link.lossReason_ = NetworkPort::Failure::None;
        link.lastOpenFailure_ = OpenFailure();
        link.lastOpenFailure_.target = name;
    }

    static bool refuseNetworkOpen(SerialLink& link, const NetworkPort& port,
                                  const PortTarget& target) {
        recordOpenFailure(link, target.text(), port.errorString(), false);
        link.lastOpenFailure_.networkFailure = port.failure();
        return false;
    }

    static bool openNetwork(SerialLink& link, const PortTarget& target) {
        NetworkPort* port = openNetworkObject(link);
        if (!port->connectTo(target, kNetworkConnectMs)) {
            // The connection needs a descriptor of its own.
            if (const int shortage = descriptorShortage(1); shortage != 0) {
                recordNoDescriptors(link, target.text(), qt_error_string(shortage));
                return false;
            }
            return refuseNetworkOpen(link, *port, target);
        }
        // As on a local port: what the server's device sent before this
        // connection would be taken for the first reply.
        port->discardInput();
        // A server that closed the connection at once is found out here, before
        // the channel counts as open and the loss could no longer reach it.
        if (!port->isOpen()) {
            return refuseNetworkOpen(link, *port, target);
        }
        acceptOpen(link, port, target.text());
        return true;
    }

    // A network write has no error of its own to wait out: what the connection
    // has not taken within the bound will not go, and the port is lost.
    static void finishNetworkWrite(SerialLink& link, QIODevice* port) {
        const QDeadlineTimer deadline(kWriteGiveUpMs);
        while (channelOpen(link) && port->bytesToWrite() > 0 && !deadline.hasExpired()) {
            port->waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
        }
        if (channelOpen(link) && port->bytesToWrite() > 0) {
            closeChannel(link);
            link.portLost_ = true;
            link.lossReason_ = NetworkPort::Failure::Timeout;
        }
    }

    static void finishLocalWrite(SerialLink& link, QSerialPort* port) {
        const QDeadlineTimer deadline(kWriteGiveUpMs);
        while (channelOpen(link) && port->bytesToWrite() > 0 && !deadline.hasExpired()) {
            // Any failure but the time running out would only repeat itself.
            port->clearError();
            if (!port->waitForBytesWritten(static_cast<int>(deadline.remainingTime())) &&
                port->error() != QSerialPort::TimeoutError) {
                break;
            }
        }
        // What the port has not taken by now is dropped, so that it cannot arrive
        // later in the middle of the next command.
        if (channelOpen(link) && port->bytesToWrite() > 0) {
            port->clear(QSerialPort::Output);
        }
    }

    static bool open(SerialLink& link, int32_t portNumber) {
        if (link.isOpen_) {
            return true;
        }
        const ComPortResolution resolution = resolveComPort(loadPortsFile(), portNumber);
        if (!resolution.refusal.isEmpty()) {
            // A file that could not be read for want of descriptors says
            // nothing about the ports file.
            if (isDescriptorShortage(resolution.unreadableError)) {
                recordNoDescriptors(link, resolution.portsFile, resolution.unreadableReason);
                return false;
            }
            recordOpenFailure(link, resolution.portsFile, resolution.refusal, false);
            link.lastOpenFailure_.refusedByPortsFile = true;
            return false;
        }
        return openTarget(link, resolution.target);
    }

    static bool openTarget(SerialLink& link, const PortTarget& target) {
        if (!target.isNetwork()) {
            return openPath(link, target.path);
        }
        if (link.isOpen_) {
            return true;
        }
        return openNetwork(link, target);
    }

    static bool openWorthRetrying(const SerialLink& link) {
        return link.lastOpenFailure_.networkFailure == NetworkPort::Failure::None &&
               !link.lastOpenFailure_.refusedByPortsFile;
    }

    static bool openPath(SerialLink& link, const QString& path) {
        if (link.isOpen_) {
            return true;
        }
        if (path.isEmpty()) {
            recordOpenFailure(link, path, QStringLiteral("No such port"), false);
            return false;
        }
        if (!lockDevice(link, path)) {
            return false;
        }
        // The device is opened, and so locked, by its real path: other
        // programs find the lock under the device's own name whatever link
        // it was opened by, and a long link's name does not matter.
        const QString devicePath = realDevicePath(link.lockDescriptor_, path);
        if (!checkLockFiles(link, path, devicePath)) {
            releaseDeviceLock(link);
            return false;
        }
        QSerialPort* port = openPortObject(link);
        // The trace names the port as it was asked for.
        port->setPortName(path);
        const QString name = port->portName();
        port->setPortName(devicePath);
        // Applied by the open itself, which fails when the driver refuses them.
        port->setBaudRate(QSerialPort::Baud115200);
        port->setDataBits(QSerialPort::Data8);
        port->setParity(QSerialPort::NoParity);
        port->setStopBits(QSerialPort::OneStop);
        if (!port->open(QIODevice::ReadWrite)) {
            // QSerialPort's lock file and the device, open at once beside the
            // device's own lock.
            const int shortage = descriptorShortage(2);
            releaseDeviceLock(link);
            if (shortage != 0) {
                recordNoDescriptors(link, path, qt_error_string(shortage));
                return false;
            }
            recordOpenFailure(link, path, port->errorString(),
                              port->error() == QSerialPort::PermissionError);
            // The port's lock file under this name is held by another program;
            // the device's own lock may know by whom.
            if (port->error() == QSerialPort::PermissionError &&
                !link.lastOpenFailure_.permissionDenied) {
                recordBusy(link, path, 0);
            }
            return false;
        }
        // A pseudo-terminal has no modem lines; everywhere else RTS must be held
        // inactive, and a port that refuses that is not usable.
        if (!port->setRequestToSend(false) &&
            port->error() != QSerialPort::UnsupportedOperationError) {
            recordOpenFailure(link, path, port->errorString(), false);
            port->close();
            releaseDeviceLock(link);
            return false;
        }
        // Bytes that reached the device while no program had it open (a late
        // reply to the previous connection) would be taken for the first reply.
        port->clear(QSerialPort::Input);
        port->clearError();
        acceptOpen(link, port, name);
        return true;
    }

    static void close(SerialLink& link) {
        if (!channelOpen(link)) {
            return;
        }
        closeChannel(link);
    }

    static int32_t write(SerialLink& link, const char* data, int32_t length) {
        if (!channelOpen(link) || length <= 0) {
            return 0;
        }
        QIODevice* port = link.portHandle_;
        traceBytes(link, SerialTrace::Direction::Sent, data, length);
        port->write(data, length);
        if (isNetworkChannel(link)) {
            finishNetworkWrite(link, port);
        } else {
            finishLocalWrite(link, link.portObject_);
        }
        return length;
    }

    static bool waitForData(SerialLink& link) {
        if (!channelOpen(link)) {
            return false;
        }
        return waitForByte(link, link.portHandle_, kWaitForDataMs);
    }

    static int32_t readLine(SerialLink& link, char* buffer, int32_t maxCount) {
        if (!channelOpen(link)) {
            return 0;
        }
        QIODevice* port = link.portHandle_;
        buffer[0] = '\0';
        if (!byteWaiting(link, port)) {
            return 0;
        }
        // Bounded as a whole, so that a device sending a byte now and then, each
        // within the gap, cannot hold the caller for longer than a silent one.
        const QDeadlineTimer lineDeadline(kLineLimitMs);
        int32_t count = 0;
        bool ended = false;
        bool overdue = false;
        // A pause inside the line: what came is only part of the reply. The rest
        // is still taken in up to the line's bound, so that it cannot be read
        // as the answer to the next query.
        bool paused = false;
        while (count < maxCount) {
            if (lineDeadline.hasExpired()) {
                overdue = true;
                break;
            }
            const int wait =
                static_cast<int>(std::min<qint64>(kLineByteGapMs, lineDeadline.remainingTime()));
            if (!waitForByte(link, port, wait)) {
                if (!channelOpen(link)) {
                    break;
                }
                paused = true;
                continue;
            }
            char byte = 0;
            if (!port->getChar(&byte)) {
                break;
            }
            if (byte == '\r') {
                ended = true;
                break;
            }
            buffer[count] = byte;
            ++count;
        }
        buffer[count] = '\0';
        if (link.trace_ != nullptr) {
            traceReceived(link, QByteArray(buffer, count) + (ended ? "\r" : ""));
        }
        // A line that the port lost half-way is no line either.
        if (overdue || paused || (!ended && count < maxCount)) {
            buffer[0] = '\0';
            return kLineNotEnded;
        }
        return count;
    }

    static int32_t discardInput(SerialLink& link) {
        if (!channelOpen(link)) {
            return 0;
        }
        QIODevice* port = link.portHandle_;
        int32_t dropped = 0;
        // Bounded, so that a device sending without pause cannot hold the caller.
        const QDeadlineTimer deadline(kLineByteGapMs);
        while (channelOpen(link) && !deadline.hasExpired() && byteWaiting(link, port)) {
            const QByteArray bytes = port->readAll();
            traceReceived(link, bytes);
            dropped += static_cast<int32_t>(bytes.size());
        }
        return dropped;
    }

    static void drainUntilQuiet(SerialLink& link) {
        if (!channelOpen(link)) {
            return;
        }
        QIODevice* port = link.portHandle_;
        const QDeadlineTimer deadline(kDrainLimitMs);
        while (channelOpen(link) && !deadline.hasExpired() &&
               waitForByte(link, port, kWaitForDataMs)) {
            traceReceived(link, port->readAll());
        }
    }

    static bool takePortLost(SerialLink& link) {
        const bool lost = link.portLost_;
        link.portLost_ = false;
        return lost;
    }
};

SerialLink::~SerialLink() {
    Core::closeChannel(*this);
    delete portObject_;
    portObject_ = nullptr;
    delete networkObject_;
    networkObject_ = nullptr;
}

bool serialOpen(SerialLink& link, int32_t portNumber) {
    return SerialLink::Core::open(link, portNumber);
}

bool serialOpenTarget(SerialLink& link, const PortTarget& target) {
    return SerialLink::Core::openTarget(link, target);
}

bool serialOpenWorthRetrying(const SerialLink& link) {
    return SerialLink::Core::openWorthRetrying(link);
}

bool serialOpenPath(SerialLink& link, const QString& path) {
    return SerialLink::Core::openPath(link, path);
}

void serialClose(SerialLink& link) {
    SerialLink::Core::close(link);
}

int32_t serialWrite(SerialLink& link, const char* data, int32_t length) {
    return SerialLink::Core::write(link, data, length);
}

bool serialWaitForData(SerialLink& link) {
    return SerialLink::Core::waitForData(link);
}

int32_t serialReadLine(SerialLink& link, char* buffer, int32_t maxCount) {
    return SerialLink::Core::readLine(link, buffer, maxCount);
}

int32_t serialDiscardInput(SerialLink& link) {
    return SerialLink::Core::discardInput(link);
}

void serialDrainUntilQuiet(SerialLink& link) {
    SerialLink::Core::drainUntilQuiet(link);
}

bool serialTakePortLost(SerialLink& link) {
    return SerialLink::Core::takePortLost(link);
}
