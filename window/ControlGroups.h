#pragma once

#include "window/ControlId.h"
#include "window/MainView.h"

#include <span>

// Groups of controls that several handlers switch together, so that every
// handler enables or disables exactly the same members.
namespace controlgroups {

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

inline void enableAll(MainView& view, std::span<const ControlId> group, bool enabled) {
    for (const ControlId id : group) {
        view.enable(id, enabled);
    }
}

inline void showAll(MainView& view, std::span<const ControlId> group, bool shown) {
    for (const ControlId id : group) {
        view.show(id, shown);
    }
}

} // namespace controlgroups
