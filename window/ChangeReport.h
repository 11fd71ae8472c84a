#pragma once

#include "device/ConfigurationDifference.h"
#include "device/FactorySettings.h"

#include <cstdint>
#include <string>
#include <vector>

struct AppContext;
class MainView;

// What the window tells the operator when the device's read-back shows that
// a change did not arrive: one message box in the window's language, naming
// each setting as the window's labels do, with the value wanted and the one
// the device holds.

// A setting the device does not hold as sent; answered is whether the
// read-back gave a valid value for it at all.
struct SettingNotTaken {
    SettingsDifference difference;
    bool answered = false;
};

// After Send or Save; dropMode names the drop number (drops or duration per
// press).
void reportNotTaken(const AppContext& ctx, MainView& view,
                    const std::vector<SettingNotTaken>& settings, DropMode dropMode);

// After the factory reset, when the check found something not so: another
// device (the two version lines, made printable) and the settings not at
// their factory values; dropMode is the one the device reports now.
void reportFactoryCheck(const AppContext& ctx, MainView& view,
                        const device::FactoryResetCheck& check, DropMode dropMode);
