#pragma once

#include "settings/DeviceModes.h"

#include <cstddef>
#include <cstdint>

// The ten device parameters, in the device's order. Durations except initTime
// are counts of time-base units; initTime is in whole seconds.
struct DeviceSettings {
    uint32_t dropNr = 0; // drops (drop mode 0) or units (drop mode 1) per press
    DropMode dropMode = DropMode::Drops;
    uint32_t interval = 0;                                // lead + dispense + idle, units
    uint32_t intervalDispense = 0;                        // dispensing duration per interval, units
    uint32_t leadTime = 0;                                // units
    OperatingMode operatingMode = OperatingMode::Upright; // device type
    int32_t initSystem = 0;                               // 1 on, 0 off
    int32_t initTime = 0;                                 // seconds
    KeyMode keyMode = KeyMode::FunctionOffLedOff;
    double timeBase = 0.0; // seconds per unit: 1.0 or 0.1

    bool operator==(const DeviceSettings&) const = default;
};

// Accepted ranges, in units (lead time 0..600, the others 1..6000).
constexpr uint32_t kMaxLeadTime = 600;
constexpr uint32_t kMaxUnits = 6000;

// settings.interval - intervalDispense - leadTime, wrapped to 32 bits, read as
// signed: the idling time per interval.
int32_t idleTimeOf(const DeviceSettings& settings);
// idleTime + intervalDispense + leadTime, wrapped to 32 bits: the interval that
// an idling time makes.
uint32_t intervalOf(int32_t idleTime, uint32_t intervalDispense, uint32_t leadTime);
// 1 <= interval <= 6000, tested as (interval - 1) unsigned <= 5999.
bool intervalValid(uint32_t interval);

// Display formats, written with bounded formatting into buffer (size bytes,
// always terminated). Duration: "x %.1f s = %.1f s"; total: "%.1f s".
void formatDuration(char* buffer, size_t size, double timeBase, double seconds);
void formatUnsignedDuration(char* buffer, size_t size, uint32_t units, double timeBase);
void formatSignedDuration(char* buffer, size_t size, int32_t units, double timeBase);
void formatTotal(char* buffer, size_t size, uint32_t units, double timeBase);
