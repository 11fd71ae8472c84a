#include "cli/Interruption.h"

#include "cli/Output.h"
#include "serial/SignalPipe.h"

#include <poll.h>

namespace {

// Never taken from, so that the pipe stays readable and every waiting thread
// wakes, now and at every later wait. Never deleted either: a signal that
// comes while the program ends is still caught.
SignalPipe* interruptionPipe = nullptr;

} // namespace

void catchInterruption() {
    if (interruptionPipe == nullptr) {
        interruptionPipe = new SignalPipe;
    }
}

bool waitForInterruption(int timeoutMs) {
    // Before signals are caught, none can end the wait.
    if (interruptionPipe == nullptr) {
        ::poll(nullptr, 0, timeoutMs);
        return false;
    }
    return interruptionPipe->wait(timeoutMs);
}

bool interruptionRequested() {
    return waitForInterruption(0);
}

int interruptionStatus() {
    const int signal = interruptionPipe == nullptr ? 0 : interruptionPipe->firstSignal();
    return signal == 0 ? 0 : kInterruptedBase + signal;
}
