#pragma once

#include "settings/SettingsModel.h"

// The orders in which lead time and interval may go out.
enum class IntervalOrder { LeadTimeFirst, IntervalFirst, None };

// The order in which lead time and interval go out to a device that holds
// device, for the window's values edit (drop mode 2). Sums are taken in
// unsigned 32-bit arithmetic, products in double.
IntervalOrder intervalOrder(const DeviceSettings& edit, const DeviceSettings& device);
