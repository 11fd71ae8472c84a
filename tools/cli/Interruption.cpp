#include "Interruption.h"

#include "Output.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace {

// The handler writes one byte that is never read, so that the pipe stays
// readable and every waiting thread wakes, now and at every later wait.
int interruptionPipe[2] = {-1, -1};
// The first signal caught; later ones do not change the exit status.
volatile sig_atomic_t firstSignal = 0;

void onSignal(int signal) {
    const int savedErrno = errno;
    if (firstSignal == 0) {
        firstSignal = signal;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptionPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void catchInterruption() {
    if (interruptionPipe[0] >= 0 || ::pipe2(interruptionPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    // Restarted, so that a signal does not fail a port's or a file's read or
    // write on some thread; the threads learn of it from the pipe.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the program was started with ignored (nohup) stays so.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

bool waitForInterruption(int timeoutMs) {
    if (interruptionPipe[0] < 0) {
        ::poll(nullptr, 0, timeoutMs);
        return false;
    }
    pollfd entry{interruptionPipe[0], POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

bool interruptionRequested() {
    return waitForInterruption(0);
}

int interruptionStatus() {
    const int signal = firstSignal;
    return signal == 0 ? 0 : kInterruptedBase + signal;
}
