#pragma once

#include "settings/DeviceModes.h"
#include "ui/ControlId.h"

// The controls of the drop modes' panels and the layouts that enable each, as
// the operator finds them: the upright device's drop count in the drops
// layout, the inverse device's selectors in both of its layouts, the manual
// and the interval controls each in their own. Written out control by
// control, apart from the window's own groups, so that a control in the wrong
// group shows up in the tests.
namespace expected {

struct PanelControl {
    ControlId id;
    bool drops;
    bool manual;
    bool interval;

    bool enabledIn(DropMode layout) const {
        switch (layout) {
        case DropMode::Drops:
            return drops;
        case DropMode::Manual:
            return manual;
        case DropMode::Interval:
            return interval;
        }
        return false;
    }
};

inline constexpr PanelControl kPanelControls[] = {
    {IDC_UPRIGHT_GROUP, true, false, false},
    {IDC_DROP_COUNT_LABEL, true, false, false},
    {IDC_DROP_COUNT, true, false, false},
    {IDC_INVERSE_GROUP, false, true, true},
    {IDC_DISPENSE_MODE_LABEL, false, true, true},
    {IDC_DISPENSE_MODE, false, true, true},
    {IDC_TIMEBASE_LABEL, false, true, true},
    {IDC_TIMEBASE_1S, false, true, true},
    {IDC_TIMEBASE_100MS, false, true, true},
    {IDC_MANUAL_GROUP, false, true, false},
    {IDC_MANUAL_LEAD_LABEL, false, true, false},
    {IDC_MANUAL_LEAD_TIME, false, true, false},
    {IDC_MANUAL_LEAD_CALC, false, true, false},
    {IDC_PRESS_DURATION_LABEL, false, true, false},
    {IDC_PRESS_DURATION, false, true, false},
    {IDC_PRESS_DURATION_CALC, false, true, false},
    {IDC_INTERVAL_GROUP, false, false, true},
    {IDC_INTERVAL_LEAD_LABEL, false, false, true},
    {IDC_INTERVAL_LEAD_TIME, false, false, true},
    {IDC_INTERVAL_LEAD_CALC, false, false, true},
    {IDC_INTERVAL_DURATION_LABEL, false, false, true},
    {IDC_IDLE_TIME, false, false, true},
    {IDC_INTERVAL_DURATION, false, false, true},
    {IDC_INTERVAL_DISPENSE_LABEL, false, false, true},
    {IDC_INTERVAL_DISPENSE, false, false, true},
    {IDC_INTERVAL_DISPENSE_CALC, false, false, true},
    {IDC_IDLE_LABEL, false, false, true},
    {IDC_IDLE_CALC, false, false, true},
};

} // namespace expected
