#include "support/PseudoTerminal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B9600);
    char name[256] = {};
    if (::openpty(&master_, &device_, name, &raw, nullptr) != 0) {
        master_ = -1;
        device_ = -1;
        return;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(device_, F_SETFD, FD_CLOEXEC);
    devicePath_ = QFile::decodeName(name);
}

PseudoTerminal::~PseudoTerminal() {
    hangUp();
    if (device_ >= 0)
        ::close(device_);
}

bool PseudoTerminal::linkAs(const QString& linkPath) const {
    return ::symlink(QFile::encodeName(devicePath_).constData(),
                     QFile::encodeName(linkPath).constData()) == 0;
}

void PseudoTerminal::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{master_, POLLOUT, 0};
            ::poll(&ready, 1, 1000);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

QByteArray PseudoTerminal::receive(int count, int waitMs) {
    QByteArray bytes;
    const QDeadlineTimer deadline(waitMs);
    while (master_ >= 0 && bytes.size() < count && !deadline.hasExpired()) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, n);
    }
    return bytes;
}

void PseudoTerminal::hangUp() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}
