#include "support/PlainTerminal.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

PlainTerminal::~PlainTerminal() {
    close();
}

bool PlainTerminal::open(const std::string& path, bool makeRaw) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    termios settings{};
    if (makeRaw && tcgetattr(fd_, &settings) == 0) {
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&settings, B115200);
        cfsetospeed(&settings, B115200);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    return true;
}

void PlainTerminal::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
}

bool PlainTerminal::write(const std::string& bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t count = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd descriptor{fd_, POLLOUT, 0};
            ::poll(&descriptor, 1, 100);
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return fd_ >= 0;
}

bool PlainTerminal::fill(int timeoutMs) {
    if (fd_ < 0 || !waitReadable(timeoutMs)) {
        return false;
    }
    char chunk[4096];
    const ssize_t count = ::read(fd_, chunk, sizeof chunk);
    if (count <= 0) {
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(count));
    return true;
}

std::optional<std::string> PlainTerminal::readLine(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = buffer_.find('\r');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!fill(remainingMs(deadline))) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> PlainTerminal::readBytes(std::size_t count, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffer_.size() < count) {
        if (!fill(remainingMs(deadline))) {
            return std::nullopt;
        }
    }
    std::string bytes = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return bytes;
}

std::string PlainTerminal::readUntilQuiet(int quietMs) {
    while (fill(quietMs)) {
    }
    std::string bytes;
    bytes.swap(buffer_);
    return bytes;
}

std::optional<std::string> PlainTerminal::query(const std::string& command, int timeoutMs) {
    if (!write("\r" + command + "\r")) {
        return std::nullopt;
    }
    return readLine(timeoutMs);
}

bool PlainTerminal::waitReadable(int timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    pollfd descriptor{fd_, POLLIN, 0};
    return ::poll(&descriptor, 1, timeoutMs) > 0;
}

bool PlainTerminal::peerGone(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        pollfd descriptor{fd_, POLLIN, 0};
        if (::poll(&descriptor, 1, remainingMs(deadline)) <= 0) {
            return false;
        }
        if (descriptor.revents & (POLLHUP | POLLERR)) {
            return true;
        }
        char chunk[256];
        const ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            return true;
        }
    }
    return false;
}
