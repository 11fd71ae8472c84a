#pragma once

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
