#include "serial/PortScan.h"

#include "serial/ComPorts.h"
#include "serial/EmptyUartSlot.h"
#include "serial/HostLookup.h"
#include "serial/TtyDriver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/serial.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class ProbeResult { Absent, Unusable, Present };

// An opened path is a serial port only if it is a terminal, and an on-board
// UART slot answers like one even with no chip behind it.
ProbeResult classifyOpened(int fd, const QString& path) {
    if (::isatty(fd) == 0) {
        return ProbeResult::Unusable;
    }
    serial_struct info{};
    std::optional<int> reportedType;
    if (::ioctl(fd, TIOCGSERIAL, &info) == 0) {
        reportedType = info.type;
    }
    const QString device = ttyDeviceName(path);
    if (isEmptyUartSlot(device, ttyDriverName(device), reportedType)) {
        return ProbeResult::Unusable;
    }
    return ProbeResult::Present;
}

// A port that exists but cannot be opened now (held by another program,
// forbidden to this user) is still listed, so that the operator sees it and
// the connection attempt can say why it failed. Only a character device can
// be such a port.
ProbeResult classifyFailed(int error, const QByteArray& path) {
    if (error == ENOENT || error == ENXIO || error == ENODEV) {
        return ProbeResult::Absent;
    }
    if (error == EIO) {
        return ProbeResult::Unusable;
    }
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        return ProbeResult::Unusable;
    }
    return ProbeResult::Present;
}

// The system's own description of the adapter behind a device, such as the
// product name a USB serial adapter reports.
QString adapterDescription(const QString& path, const QList<QSerialPortInfo>& known) {
    const QString device = QFileInfo(path).canonicalFilePath();
    for (const QSerialPortInfo& info : known) {
        if (info.systemLocation() == device) {
            return info.description();
        }
    }
    return {};
}

} // namespace

std::vector<PortInfo> probePorts() {
    std::vector<PortInfo> present;
    // Every port that opened stays open until all are probed, so that each
    // number is tried once against the state of the whole machine.
    std::array<int, kPortCount + 1> opened{};
    opened.fill(-1);
    for (int number = 1; number <= kPortCount; ++number) {
        const QString path = serialDevicePath(number);
        const QByteArray nativePath = QFile::encodeName(path);
        const int fd = ::open(nativePath.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const ProbeResult result =
            fd >= 0 ? classifyOpened(fd, path) : classifyFailed(errno, nativePath);
        opened[number] = fd;
        if (result == ProbeResult::Present) {
            present.push_back(PortInfo{number, path, QString()});
        }
    }
    for (int fd : opened) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (!present.empty()) {
        const QList<QSerialPortInfo> known = QSerialPortInfo::availablePorts();
        for (PortInfo& port : present) {
            port.description = adapterDescription(port.path, known);
        }
    }
    return present;
}

std::vector<NetworkPort::Failure> probeNetworkTargets(const std::vector<PortTarget>& targets,
                                                      int boundMs) {
    QStringList hosts;
    for (const PortTarget& target : targets) {
        hosts.append(target.host);
    }
    const std::vector<QList<QHostAddress>> addresses = lookUpHosts(hosts, kNetworkConnectMs);
    // Every connection is started before any is waited for, so the targets
    // take their time side by side and a silent one costs no more than one.
    // A host's first address stands for it.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (size_t i = 0; i < targets.size(); ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        if (!addresses[i].isEmpty()) {
            sockets.back()->connectToHost(addresses[i].front(), targets[i].port);
        }
    }
    const QDeadlineTimer deadline(boundMs);
    std::vector<NetworkPort::Failure> results;
    for (size_t i = 0; i < targets.size(); ++i) {
        QTcpSocket& socket = *sockets[i];
        // At least a millisecond: a wait of none does not even look whether
        // the connection has completed meanwhile.
        const int waitMs = std::max(1, static_cast<int>(deadline.remainingTime()));
        if (addresses[i].isEmpty()) {
            results.push_back(NetworkPort::Failure::HostNotFound);
        } else if (socket.state() == QAbstractSocket::ConnectedState ||
                   socket.waitForConnected(waitMs)) {
            results.push_back(NetworkPort::Failure::None);
        } else if (socket.error() == QAbstractSocket::ConnectionRefusedError) {
            results.push_back(NetworkPort::Failure::Refused);
        } else if (socket.error() == QAbstractSocket::SocketTimeoutError ||
                   socket.state() != QAbstractSocket::UnconnectedState) {
            results.push_back(NetworkPort::Failure::Timeout);
        } else {
            results.push_back(NetworkPort::Failure::Unreachable);
        }
        socket.abort();
    }
    return results;
}
