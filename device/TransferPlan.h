#pragma once

#include "settings/SettingsModel.h"

#include <string>
#include <variant>
#include <vector>

// The orders in which lead time and interval may go out.
enum class IntervalOrder { LeadTimeFirst, IntervalFirst, None };

// The order in which lead time and interval go out to a device that holds
// device, for the window's values edit (drop mode 2). The device refuses a
// lead time or interval that would leave its interval no longer than lead
// time plus dispensing duration, so each single step must keep that true,
// judged against the values the device holds now. Sums are taken in unsigned
// 32-bit arithmetic, products in double; a time base of 0 or NaN admits
// neither order.
IntervalOrder intervalOrder(const DeviceSettings& edit, const DeviceSettings& device);

// The settings commands that give a device holding device the values of edit
// for the fields edit's drop mode uses, in the device's order: operating mode,
// init system, key mode (firmware above 1.06), then by device type the drop
// number or the drop mode with the drop number of manual mode, the time base,
// and the lead time, or lead time and interval in the order above. Each is a
// whole command framed by carriage returns.
struct TransferPlan {
    std::vector<std::string> commands;
};

// Whether a time base fits its command's buffer. Of all arguments only the
// time base can outgrow it: the others are 32-bit integers of at most 11
// characters, while a time base read from the device, such as 1e308, is
// written back as over 300 digits.
bool timeBaseFitsItsCommand(double timeBase);

// Why no plan can be made although every value is in its range.
enum class TransferRefusal {
    // The time base does not fit its command (a value such as 1e308).
    TimeBaseTooLong,
    // Neither order of lead time and interval keeps the device's interval valid.
    NoIntervalOrder,
};

std::variant<TransferPlan, TransferRefusal>
planTransfer(const DeviceSettings& edit, const DeviceSettings& device, double firmwareVersion);

// What the device holds after a transfer of edit: the fields edit's drop mode
// uses come from edit, the others stay as device had them.
DeviceSettings afterTransfer(const DeviceSettings& edit, const DeviceSettings& device);
