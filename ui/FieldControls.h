#pragma once

#include "ui/ControlId.h"
#include "window/SettingField.h"
#include "window/TextId.h"

#include <iterator>
#include <optional>

// The controls of each setting field, one row a field: its input, the label
// that names it with the label's text, how many characters the operator may
// type and the duration display beside it (the drop count has none). The
// window's mapping, its events, its texts, its typing limits and its names
// for assistive technology all read these rows, so that a field's controls
// are written once.
struct FieldControls {
    SettingField field;
    ControlId input;
    ControlId label;
    TextId labelText;
    int typingLimit;
    std::optional<ControlId> duration;
};

inline constexpr FieldControls kFieldControls[] = {
    {SettingField::DropCount, IDC_DROP_COUNT, IDC_DROP_COUNT_LABEL, TXT_DROPS_PER_PRESS, 4,
     std::nullopt},
    {SettingField::PressDuration, IDC_PRESS_DURATION, IDC_PRESS_DURATION_LABEL,
     TXT_DURATION_PER_PRESS, 4, IDC_PRESS_DURATION_CALC},
    {SettingField::ManualLeadTime, IDC_MANUAL_LEAD_TIME, IDC_MANUAL_LEAD_LABEL, TXT_LEAD_TIME, 3,
     IDC_MANUAL_LEAD_CALC},
    {SettingField::IntervalLeadTime, IDC_INTERVAL_LEAD_TIME, IDC_INTERVAL_LEAD_LABEL, TXT_LEAD_TIME,
     3, IDC_INTERVAL_LEAD_CALC},
    {SettingField::IntervalDispense, IDC_INTERVAL_DISPENSE, IDC_INTERVAL_DISPENSE_LABEL,
     TXT_DURATION_PER_INTERVAL, 4, IDC_INTERVAL_DISPENSE_CALC},
    {SettingField::IdleTime, IDC_IDLE_TIME, IDC_IDLE_LABEL, TXT_IDLING_TIME, 4, IDC_IDLE_CALC},
};
static_assert(std::size(kFieldControls) == kSettingFieldCount, "every field has its controls");

// The controls of a field.
constexpr const FieldControls& controlsOf(SettingField field) {
    for (const FieldControls& controls : kFieldControls) {
        if (controls.field == field) {
            return controls;
        }
    }
    return kFieldControls[0];
}

// The field whose input a control is; nothing for any other control.
constexpr std::optional<SettingField> fieldOfInput(ControlId id) {
    for (const FieldControls& controls : kFieldControls) {
        if (controls.input == id) {
            return controls.field;
        }
    }
    return std::nullopt;
}
