#pragma once

#include "serial/PortTarget.h"

#include <cstdint>

class SerialLink;

// Opens a port with the attempts a local port may need: one just released by
// another program may refuse the first. An open that another attempt could
// not change (serialOpenWorthRetrying) is not repeated. The window and the
// command line open every port this way.
bool serialOpenWithRetries(SerialLink& link, int32_t portNumber);
bool serialOpenWithRetries(SerialLink& link, const PortTarget& target);
