#pragma once

#include <cstdint>
#include <optional>

// The device's modes as the program reasons about them. Each enumeration
// takes the device's own number as its value, and any other number the device
// replies or a record holds stays representable as it is: the record keeps
// what the device said, and each rule says what it does with a mode it does
// not know. Only a reply's parse and a command's format take the number
// (deviceNumber).

// The device type.
enum class OperatingMode : int32_t { Upright = 0, Inverse = 1 };

// How the device dispenses: a count of drops per press (the upright type's
// only mode), a duration per press, or a duration per interval.
enum class DropMode : int32_t { Drops = 0, Manual = 1, Interval = 2 };

// What the device's start/stop key does, and whether its LED lights.
enum class KeyMode : int32_t {
    FunctionOffLedOff = 0,
    FunctionOnLedOff = 1,
    FunctionOffLedOn = 2,
    FunctionOnLedOn = 3,
};

// The two time bases the tool knows: one unit lasts a second or a tenth of
// one. The record holds the seconds per unit, which after a read-back may be
// any number the device reported; timeBaseOf names the two it knows.
enum class TimeBase { OneSecond, TenthOfSecond };

constexpr bool isKnown(OperatingMode mode) {
    return mode == OperatingMode::Upright || mode == OperatingMode::Inverse;
}

constexpr bool isKnown(DropMode mode) {
    return mode == DropMode::Drops || mode == DropMode::Manual || mode == DropMode::Interval;
}

constexpr bool isKnown(KeyMode mode) {
    return mode == KeyMode::FunctionOffLedOff || mode == KeyMode::FunctionOnLedOff ||
           mode == KeyMode::FunctionOffLedOn || mode == KeyMode::FunctionOnLedOn;
}

// The drop modes that dispense for a duration (the inverse device type's),
// counted in time-base units rather than drops.
constexpr bool dispensesByDuration(DropMode mode) {
    return mode == DropMode::Manual || mode == DropMode::Interval;
}

// The number the device says and takes for a mode.
template <typename Mode> constexpr int32_t deviceNumber(Mode mode) {
    return static_cast<int32_t>(mode);
}

// The time base whose seconds per unit are exactly secondsPerUnit (1.0, or the
// double nearest to 0.1); nothing for any other number, 0.0 before a read-back
// among them.
std::optional<TimeBase> timeBaseOf(double secondsPerUnit);
double secondsPerUnit(TimeBase timeBase);
