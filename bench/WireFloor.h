#pragma once

#include "sim/Simulator.h"

#include <cstddef>
#include <string>

// What a sequence of exchanges put on the serial line, as the simulated device
// saw it: every byte the tool wrote, and the replies the device's logic gives
// to the commands among them.
struct WireTraffic {
    size_t sentBytes = 0;
    size_t replyBytes = 0; // carriage returns included
    int replies = 0;
};

// The traffic of everything the simulator has received since it last cleared
// its record. The replies are those of a device in the simulator's present
// configuration, with its counter, status and error code at rest.
WireTraffic trafficSeenBy(const sim::Simulator& simulator);

// The least time the traffic can take: every byte 10 bits at the baud rate in
// either direction, plus the device's latency before each reply.
double wireFloorMs(const WireTraffic& traffic, int baud, int latencyMs);
