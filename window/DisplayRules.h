#pragma once

#include "settings/DeviceModes.h"
#include "window/AppState.h"
#include "window/TransferLamps.h"

#include <cstdint>
#include <string>

class MainView;

// How the window shows a value, each rule written once.

// A number in a field or display, in the "%d" form: an unsigned value beyond
// the signed range shows as its negative counterpart and parses back to the
// same unsigned value.
std::string numberText(int32_t value);

// The interval lamp for an interval of so many units: green within 1 to 6000,
// red outside.
void showIntervalLamp(MainView& view, uint32_t interval);

// Start pressed while a run is shown, released otherwise.
void showRun(AppState& state, MainView& view, bool running);

// The transfer lamps; the state remembers what they say.
void showTransferLamps(AppState& state, MainView& view, TransferLamps lamps);

// The counter's time display as a duration: counter units of timeBase. The
// caller says whose time base counts: the edit copy's or the device's.
void showCounterDuration(MainView& view, int32_t counter, double timeBase);
// The counter's time display by drop mode: dropsText in the drops mode, the
// duration in the manual and interval modes, nothing in a mode the device
// does not know.
void showCounterTime(MainView& view, DropMode dropMode, const char* dropsText, int32_t counter,
                     double timeBase);
