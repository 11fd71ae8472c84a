#include "serial/SignalPipe.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t pipeWriteEnd = -1;
// Later signals do not change which came first.
volatile sig_atomic_t firstCaught = 0;

void onSignal(int signalNumber) {
    const int savedErrno = errno;
    if (firstCaught == 0) {
        firstCaught = signalNumber;
    }
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a request to end; this one adds nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalPipe::SignalPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd_ = ends[0];
    pipeWriteEnd = ends[1];
    firstCaught = 0;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a signal does not fail a port's or a file's read or
    // write on some thread; the program learns of it from the pipe.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) == 0 &&
            previous_[i].sa_handler != SIG_IGN) {
            installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
}

SignalPipe::~SignalPipe() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (installed_[i]) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    if (readEnd_ >= 0) {
        ::close(pipeWriteEnd);
        pipeWriteEnd = -1;
        ::close(readEnd_);
    }
}

bool SignalPipe::wait(int timeoutMs) const {
    if (readEnd_ < 0) {
        ::poll(nullptr, 0, timeoutMs);
        return false;
    }
    pollfd entry{readEnd_, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

int SignalPipe::take() {
    if (readEnd_ < 0) {
        return 0;
    }
    char bytes[16];
    ssize_t count = 0;
    int first = 0;
    while ((count = ::read(readEnd_, bytes, sizeof bytes)) > 0) {
        if (first == 0) {
            first = bytes[0];
        }
    }
    return first;
}

int SignalPipe::firstSignal() const {
    return firstCaught;
}
