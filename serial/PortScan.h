#pragma once

#include "serial/NetworkPort.h"
#include "serial/PortTarget.h"

#include <QString>
#include <vector>

// One probed COM port that is present (free, busy or forbidden).
struct PortInfo {
    int number = 0;      // n of COMn
    QString path;        // device path probed
    QString description; // adapter description where the system knows it, else empty
};

// Probes COM1..COM40 through the device table, holding every opened port
// until all 40 are probed, and returns the present ones in increasing order.
std::vector<PortInfo> probePorts();

// A network port is given this long to accept a connection while the port
// list is built.
constexpr int kNetworkProbeMs = 500;

// Looks up every network target's host name at once, connects to every
// target at once and reports, for each in order, None when it accepted within
// boundMs and otherwise why not. The connections are closed at once; an
// RFC 2217 target's line is not negotiated. However many targets do not
// answer, the whole probe ends after kNetworkConnectMs for the names and
// boundMs for the connections.
std::vector<NetworkPort::Failure> probeNetworkTargets(const std::vector<PortTarget>& targets,
                                                      int boundMs);
