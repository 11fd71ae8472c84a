#pragma once

#include "settings/SettingsModel.h"

// Differences between what the window holds (edit) and what the device holds
// (device) in the fields that the edit copy's drop mode uses; a drop mode
// outside 0 to 2 compares nothing.
int countDifferences(const DeviceSettings& edit, const DeviceSettings& device);
