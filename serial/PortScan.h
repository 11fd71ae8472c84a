#pragma once

#include <QString>
#include <vector>

class MainView;

// One probed COM port that is present (free, busy or forbidden).
struct PortInfo {
    int number = 0;      // n of COMn
    QString path;        // device path probed
    QString description; // adapter description where the system knows it, else empty
};

// Probes COM1..COM40 through the device table, holding every opened port
// until all 40 are probed, and returns the present ones in increasing order.
std::vector<PortInfo> probePorts();

// Appends one "COMn" entry per present port to IDC_PORT_LIST (with its path
// and description as the entry's detail) and enables the list when it then
// holds at least one entry.
void scanPorts(MainView& view);
// Empties IDC_PORT_LIST, sets its text to TXT_SELECT_PORT, then scans.
void onPortListDropDown(MainView& view);
