#pragma once

#include <cstddef>
#include <cstdint>

// The ten device parameters, in the device's order. Durations except initTime
// are counts of time-base units; initTime is in whole seconds.
struct DeviceSettings {
    uint32_t dropNr = 0;           // drops (drop mode 0) or units (drop mode 1) per press
    int32_t dropMode = 0;          // 0 drops, 1 manual, 2 interval
    uint32_t interval = 0;         // lead + dispense + idle, units
    uint32_t intervalDispense = 0; // dispensing duration per interval, units
    uint32_t leadTime = 0;         // units
    int32_t operatingMode = 0;     // device type: 0 upright, 1 inverse
    int32_t initSystem = 0;        // 1 on, 0 off
    int32_t initTime = 0;          // seconds
    int32_t keyMode = 0;           // start/stop key mode 0..3
    double timeBase = 0.0;         // seconds per unit: 1.0 or 0.1

    bool operator==(const DeviceSettings&) const = default;
};

// Process-wide values beside the two settings records.
struct AppState {
    int32_t languageIndex = 0; // 0 English, 1 German, 2 French
    int32_t portNumber = 0;    // n of COMn
    uint8_t pollHoldoff = 0;   // ticks the poll still skips
    bool firstHoldoff = true;  // next hold-off expiry only clears this flag
    bool settingsSaved = true; // the last transfer ended saved
    bool serviceToggle = true; // next service key shows (true) or hides the panel
    int32_t shownError = 100;  // device error code shown
    // Whether the poll has written an error status since the last connect. The
    // markers 100 and 99 in shownError are codes a device may really report, so
    // the first status after a connect is written whatever the code.
    bool errorStatusShown = false;
    int32_t lastError = 0;      // last reply to the error query
    int32_t dropCounter = 0;    // last counter read from the device
    int32_t counterAtStart = 0; // counter at the start of the current run
    int32_t idleTime = 0;       // idling time per interval, units
    // Poll cycles in a row in which the device answered no query.
    int32_t silentCycles = 0;
    double firmwareVersion = 0.0; // from the version reply
};

// What the window holds, and what the device holds as far as the tool knows.
extern DeviceSettings editSettings;
extern DeviceSettings deviceSettings;
extern AppState appState;

// Accepted ranges, in units (lead time 0..600, the others 1..6000).
constexpr uint32_t kMaxLeadTime = 600;
constexpr uint32_t kMaxUnits = 6000;

// Puts both records and the application state back to their start values.
void resetSettingsModel();

// settings.interval - intervalDispense - leadTime, wrapped to 32 bits, read as
// signed.
int32_t idleTimeOf(const DeviceSettings& settings);
// idleTime + intervalDispense + leadTime, wrapped to 32 bits.
uint32_t intervalOf(int32_t idleTime, uint32_t intervalDispense, uint32_t leadTime);
// idleTimeOf(deviceSettings).
int32_t idleTimeFromDevice();
// intervalOf(appState.idleTime, editSettings.intervalDispense, editSettings.leadTime).
uint32_t intervalFromEdit();
// 1 <= interval <= 6000, tested as (interval - 1) unsigned <= 5999.
bool intervalValid(uint32_t interval);
// True for the doubles nearest to 1.0 and to 0.1 respectively.
bool isTimeBase1s(double timeBase);
bool isTimeBase100ms(double timeBase);

// Display formats, written with bounded formatting into buffer (size bytes,
// always terminated). Duration: "x %.1f s = %.1f s"; total: "%.1f s".
void formatDuration(char* buffer, size_t size, double timeBase, double seconds);
void formatUnsignedDuration(char* buffer, size_t size, uint32_t units, double timeBase);
void formatSignedDuration(char* buffer, size_t size, int32_t units, double timeBase);
void formatTotal(char* buffer, size_t size, uint32_t units, double timeBase);
