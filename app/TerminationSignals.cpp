#include "app/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t pipeWriteEnd = -1;

void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a request to end; this one adds nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    // Without the pipe the signals keep their default action.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd_ = ends[0];
    pipeWriteEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A blocking call that the signal interrupts carries on; the loop then
    // sees the pipe.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) == 0 &&
            previous_[i].sa_handler != SIG_IGN) {
            installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (installed_[i]) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    if (readEnd_ >= 0) {
        delete notifier_;
        ::close(pipeWriteEnd);
        pipeWriteEnd = -1;
        ::close(readEnd_);
    }
}

void TerminationSignals::readPipe() {
    char bytes[16];
    ssize_t count = 0;
    int first = 0;
    while ((count = ::read(readEnd_, bytes, sizeof bytes)) > 0) {
        if (first == 0) {
            first = bytes[0];
        }
    }
    if (first != 0) {
        emit received(first);
    }
}
