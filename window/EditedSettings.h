#pragma once

#include "settings/SettingsModel.h"

#include <cstdint>

// The settings the window edits: a settings record and the idling time the
// operator types, of which the record keeps only the interval it makes. A
// plain record assigned to it leaves the idling time as it is.
struct EditedSettings : DeviceSettings {
    using DeviceSettings::operator=;
    int32_t idleTime = 0; // idling time per interval, units
};
