#include "serial/OpenWithRetries.h"

#include "serial/SerialLink.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kOpenAttempts = 5;

template <typename Open> bool openWithRetries(SerialLink& link, int busyWaitMs, Open open) {
    const QDeadlineTimer busyUntil(std::clamp(busyWaitMs, 0, kBusyWaitMs));
    for (;;) {
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            if (open()) {
                return true;
            }
            if (!serialOpenWorthRetrying(link)) {
                break;
            }
        }
        if (!link.lastOpenFailure().busy || busyUntil.hasExpired()) {
            return false;
        }
        QThread::msleep(kBusyRetryMs);
    }
}

} // namespace

// A port number is looked up in the ports file on each attempt, as on every
// open, so that an edit made meanwhile applies.
bool serialOpenWithRetries(SerialLink& link, int32_t portNumber) {
    return openWithRetries(link, kBusyWaitMs,
                           [&link, portNumber] { return serialOpen(link, portNumber); });
}

bool serialOpenWithRetries(SerialLink& link, const PortTarget& target, int busyWaitMs) {
    return openWithRetries(link, busyWaitMs,
                           [&link, &target] { return serialOpenTarget(link, target); });
}
