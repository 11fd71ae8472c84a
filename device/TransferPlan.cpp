#include "device/TransferPlan.h"

#include "device/Protocol.h"
#include "settings/SettingsFields.h"

#include <cstdint>

namespace {

// Every command is formatted into a buffer of this size.
constexpr size_t kCommandBufferSize = 64;

// A command with its arguments; false when it would not fit its buffer.
template <typename... Args> bool add(TransferPlan& plan, const char* format, Args... args) {
    char buffer[kCommandBufferSize] = {};
    if (!protocol::formatCommand(buffer, sizeof buffer, format, args...)) {
        return false;
    }
    plan.commands.emplace_back(buffer);
    return true;
}

} // namespace

bool timeBaseFitsItsCommand(double timeBase) {
    char buffer[kCommandBufferSize] = {};
    return protocol::formatCommand(buffer, sizeof buffer, protocol::kSetTimeBase, timeBase);
}

IntervalOrder intervalOrder(const DeviceSettings& edit, const DeviceSettings& device) {
    const double tb = edit.timeBase;
    const uint32_t newLeadAgainstOld = device.intervalDispense + edit.leadTime;
    const uint32_t newDispenseAgainstOld = device.leadTime + edit.intervalDispense;
    if (static_cast<double>(newLeadAgainstOld) * tb < static_cast<double>(device.interval) * tb) {
        return IntervalOrder::LeadTimeFirst;
    }
    if (static_cast<double>(edit.interval) * tb > static_cast<double>(newDispenseAgainstOld) * tb) {
        return IntervalOrder::IntervalFirst;
    }
    return IntervalOrder::None;
}

std::variant<TransferPlan, TransferRefusal>
planTransfer(const DeviceSettings& edit, const DeviceSettings& device, double firmwareVersion) {
    // The commands follow the device's order, not the document's, and the
    // drop mode and drop number go by the device type, so the plan keeps its
    // own sequence; which fields each drop mode sends is the settings fields'
    // table, and the tests hold the two together.
    TransferPlan plan;
    add(plan, protocol::kSetOperatingMode, deviceNumber(edit.operatingMode));
    add(plan, protocol::kSetInitSystem, edit.initSystem);
    if (protocol::exchangesKeyMode(firmwareVersion)) {
        add(plan, protocol::kSetKeyMode, deviceNumber(edit.keyMode));
    }
    if (edit.operatingMode == OperatingMode::Upright) {
        add(plan, protocol::kSetDropNr, static_cast<int32_t>(edit.dropNr));
    } else if (edit.operatingMode == OperatingMode::Inverse) {
        add(plan, protocol::kSetDropMode, deviceNumber(edit.dropMode));
        if (edit.dropMode == DropMode::Manual) {
            add(plan, protocol::kSetDropNr, static_cast<int32_t>(edit.dropNr));
        }
    }
    if (!dispensesByDuration(edit.dropMode)) {
        return plan;
    }
    if (!add(plan, protocol::kSetTimeBase, edit.timeBase)) {
        return TransferRefusal::TimeBaseTooLong;
    }
    const auto leadTime = static_cast<int32_t>(edit.leadTime);
    if (edit.dropMode == DropMode::Manual) {
        add(plan, protocol::kSetLeadTime, leadTime);
        return plan;
    }
    const auto interval = static_cast<int32_t>(edit.interval);
    const auto dispense = static_cast<int32_t>(edit.intervalDispense);
    switch (intervalOrder(edit, device)) {
    case IntervalOrder::LeadTimeFirst:
        add(plan, protocol::kSetLeadTime, leadTime);
        add(plan, protocol::kSetInterval, interval, dispense);
        return plan;
    case IntervalOrder::IntervalFirst:
        add(plan, protocol::kSetInterval, interval, dispense);
        add(plan, protocol::kSetLeadTime, leadTime);
        return plan;
    case IntervalOrder::None:
        break;
    }
    return TransferRefusal::NoIntervalOrder;
}

DeviceSettings afterTransfer(const DeviceSettings& edit, const DeviceSettings& device) {
    DeviceSettings after = device;
    // The device type comes from edit whatever the drop mode, since it decides
    // which drop modes there are; a drop mode outside 0 to 2 uses no other
    // field.
    after.operatingMode = edit.operatingMode;
    for (const SettingsField& field : settingsFields()) {
        if (field.access.stored && usedInDropMode(field, edit.dropMode)) {
            field.access.set(after, field.access.get(edit));
        }
    }
    return after;
}
