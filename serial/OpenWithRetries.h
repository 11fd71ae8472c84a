#pragma once

#include "serial/PortTarget.h"

#include <cstdint>

class SerialLink;

// Opens a port with the attempts a local port may need: one just released by
// another program may refuse the first. An open that another attempt could
// not change (serialOpenWorthRetrying) is not repeated. A device that another
// open holds is asked again every kBusyRetryMs for up to kBusyWaitMs before
// the open says busy, so that a probe of the exporter, which holds a device
// for the milliseconds of its exchanges, does not make a command or the
// window's connect fail. The window, the command line and the exporter open
// every port this way.
inline constexpr int kBusyWaitMs = 1000;
inline constexpr int kBusyRetryMs = 50;

bool serialOpenWithRetries(SerialLink& link, int32_t portNumber);
// busyWaitMs shortens the wait for a held device, for a caller that must
// answer sooner (a probe within its scrape timeout).
bool serialOpenWithRetries(SerialLink& link, const PortTarget& target,
                           int busyWaitMs = kBusyWaitMs);
