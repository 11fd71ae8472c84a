#pragma once

#include "serial/PortsFile.h"
#include "window/SettingField.h"
#include "window/TransferLamps.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

// The window's own state beside the two settings records and the device's
// facts: the connection, the poll's hold-off and error display, the run, and
// what the window shows, kept here so that no handler reads it back out of a
// control.
struct AppState {
    int32_t languageIndex = 0; // 0 English, 1 German, 2 French
    int32_t portNumber = 0;    // n of COMn
    uint8_t pollHoldoff = 0;   // ticks the poll still skips
    bool firstHoldoff = true;  // next hold-off expiry only clears this flag
    bool settingsSaved = true; // the last transfer ended saved
    // A transfer changed a compared field since the last connect or answered
    // save, so the device's working configuration differs from its saved one.
    bool changedSinceSave = false;
    bool serviceToggle = true; // next service key shows (true) or hides the panel
    int32_t shownError = 100;  // device error code shown
    // Whether the poll has written an error status since the last connect. The
    // markers 100 and 99 in shownError are codes a device may really report, so
    // the first status after a connect is written whatever the code.
    bool errorStatusShown = false;
    int32_t counterAtStart = 0; // counter at the start of the current run
    // Poll cycles in a row in which the device answered no query.
    int32_t silentCycles = 0;
    // What each setting field holds, as typed or set: Send reads these.
    std::array<std::string, kSettingFieldCount> fieldTexts;
    // A run shown (Start pressed), a connection shown (Disconnect enabled),
    // and the transfer lamps shown.
    bool runShown = false;
    bool connected = false;
    TransferLamps transferShown = TransferLamps::Dark;
    // Where each entry of the port list led when the list was filled, by port
    // number: a connect goes there and nowhere the operator did not see.
    std::map<int32_t, ComPortResolution> listedRoutes;
};
