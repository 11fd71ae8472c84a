#pragma once

#include "settings/DeviceModes.h"
#include "ui/ControlId.h"

#include <span>

// Groups of controls that several handlers switch together, so that every
// handler enables or disables exactly the same members.
namespace controlgroups {

// Disabled while no device is connected (a disconnect disables them all; the
// window starts with them disabled).
inline constexpr ControlId kDisconnected[] = {
    IDC_SEND_SETTINGS,
    IDC_SAVE_SETTINGS,
    IDC_PRESS_DURATION,
    IDC_IDLE_TIME,
    IDC_INTERVAL_DISPENSE,
    IDC_MANUAL_LEAD_TIME,
    IDC_FIRMWARE_TEXT,
    IDC_MANUAL_GROUP,
    IDC_MANUAL_LEAD_LABEL,
    IDC_PRESS_DURATION_LABEL,
    IDC_SETTINGS_GROUP,
    IDC_START,
    IDC_COUNTER_TIME,
    IDC_ZERO,
    IDC_INTERVAL_GROUP,
    IDC_INTERVAL_DURATION_LABEL,
    IDC_INTERVAL_DISPENSE_LABEL,
    IDC_COMMANDS_GROUP,
    IDC_COUNTER_LABEL,
    IDC_DISPENSE_MODE_LABEL,
    IDC_STOP,
    IDC_TIMEBASE_1S,
    IDC_TIMEBASE_100MS,
    IDC_INIT_SYSTEM,
    IDC_INVERSE_GROUP,
    IDC_DROP_COUNT_LABEL,
    IDC_DROP_COUNT,
    IDC_KEY_MODE_LABEL,
    IDC_KEY_MODE,
    IDC_FIRMWARE_LABEL,
    IDC_MANUAL_LEAD_CALC,
    IDC_PRESS_DURATION_CALC,
    IDC_INTERVAL_LEAD_LABEL,
    IDC_INTERVAL_LEAD_TIME,
    IDC_INTERVAL_LEAD_CALC,
    IDC_INTERVAL_DURATION,
    IDC_INTERVAL_DISPENSE_CALC,
    IDC_IDLE_LABEL,
    IDC_IDLE_CALC,
    IDC_DISPENSE_MODE,
    IDC_UPRIGHT_GROUP,
    IDC_TIMEBASE_LABEL,
    IDC_DEVICE_TYPE_LABEL,
    IDC_DEVICE_TYPE,
    IDC_SERVICE_GROUP,
    IDC_FACTORY_SETTINGS,
};

// Enabled by every connect that identifies a device, before the read-back.
inline constexpr ControlId kConnectedBase[] = {
    IDC_DISCONNECT,     IDC_SEND_SETTINGS,       IDC_SAVE_SETTINGS,
    IDC_FIRMWARE_TEXT,  IDC_FIRMWARE_LABEL,      IDC_MANUAL_GROUP,
    IDC_SETTINGS_GROUP, IDC_DISPENSE_MODE_LABEL, IDC_INIT_SYSTEM,
};

// Enabled by the read-back in every drop mode.
inline constexpr ControlId kCommands[] = {IDC_START, IDC_ZERO, IDC_COUNTER_TIME, IDC_COUNTER_LABEL,
                                          IDC_COMMANDS_GROUP};

// The panels of the drop modes, each switched on or off as one set.
inline constexpr ControlId kManual[] = {
    IDC_MANUAL_GROUP,         IDC_MANUAL_LEAD_LABEL, IDC_MANUAL_LEAD_TIME,    IDC_MANUAL_LEAD_CALC,
    IDC_PRESS_DURATION_LABEL, IDC_PRESS_DURATION,    IDC_PRESS_DURATION_CALC,
};

inline constexpr ControlId kInterval[] = {
    IDC_INTERVAL_GROUP,
    IDC_INTERVAL_LEAD_LABEL,
    IDC_INTERVAL_LEAD_TIME,
    IDC_INTERVAL_LEAD_CALC,
    IDC_INTERVAL_DURATION_LABEL,
    IDC_IDLE_TIME,
    IDC_INTERVAL_DURATION,
    IDC_INTERVAL_DISPENSE_LABEL,
    IDC_INTERVAL_DISPENSE,
    IDC_INTERVAL_DISPENSE_CALC,
    IDC_IDLE_LABEL,
    IDC_IDLE_CALC,
};

inline constexpr ControlId kUpright[] = {IDC_UPRIGHT_GROUP, IDC_DROP_COUNT_LABEL, IDC_DROP_COUNT};

inline constexpr ControlId kInverseSelectors[] = {
    IDC_INVERSE_GROUP,  IDC_DISPENSE_MODE_LABEL, IDC_DISPENSE_MODE,
    IDC_TIMEBASE_LABEL, IDC_TIMEBASE_1S,         IDC_TIMEBASE_100MS,
};

inline constexpr ControlId kServicePanel[] = {
    IDC_DEVICE_TYPE_LABEL,
    IDC_DEVICE_TYPE,
    IDC_SERVICE_GROUP,
    IDC_FACTORY_SETTINGS,
};

// Controls locked while a run is shown, by drop mode.
inline constexpr ControlId kDropRunLock[] = {IDC_DROP_COUNT, IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS};

inline constexpr ControlId kManualRunLock[] = {
    IDC_SEND_SETTINGS,  IDC_SAVE_SETTINGS,    IDC_DISPENSE_MODE,  IDC_TIMEBASE_1S,
    IDC_TIMEBASE_100MS, IDC_MANUAL_LEAD_TIME, IDC_PRESS_DURATION,
};

inline constexpr ControlId kIntervalRunLock[] = {
    IDC_SEND_SETTINGS,  IDC_SAVE_SETTINGS,      IDC_DISPENSE_MODE, IDC_TIMEBASE_1S,
    IDC_TIMEBASE_100MS, IDC_INTERVAL_LEAD_TIME, IDC_IDLE_TIME,     IDC_INTERVAL_DISPENSE,
};

// The controls a run in the drop mode keeps the operator from changing; empty
// for a drop mode the window does not know.
inline std::span<const ControlId> runLock(DropMode dropMode) {
    switch (dropMode) {
    case DropMode::Drops:
        return kDropRunLock;
    case DropMode::Manual:
        return kManualRunLock;
    case DropMode::Interval:
        return kIntervalRunLock;
    }
    return {};
}

} // namespace controlgroups
