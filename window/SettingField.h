#pragma once

// The six setting fields the operator types into. The drop count and the
// press duration both edit the number of drops, the two lead-time fields the
// lead time; each field still has its own display and its own rules.
enum class SettingField {
    DropCount,
    PressDuration,
    ManualLeadTime,
    IntervalLeadTime,
    IntervalDispense,
    IdleTime,
};

inline constexpr int kSettingFieldCount = 6;

// The bytes of a setting field's text the model reads, with a terminating
// zero: what the window gives it of a longer text is cut there.
constexpr int kFieldTextSize = 64;
