#pragma once

#include "settings/SettingsFields.h"
#include "settings/SettingsModel.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

// The checks a configuration document's settings must pass before anything of
// them may be sent to a device: types and ranges of each value, and how the
// values fit together. Checks that need the device itself (its firmware, its
// present device type) belong to whoever applies the settings.

// The settings as a document gives them: a JSON number per key, or nothing
// where the key is missing.
class SettingsValues {
public:
    std::optional<double>& operator[](SettingsKey key) { return values_[index(key)]; }
    const std::optional<double>& operator[](SettingsKey key) const { return values_[index(key)]; }
    bool has(SettingsKey key) const { return values_[index(key)].has_value(); }

private:
    static size_t index(SettingsKey key) { return static_cast<size_t>(key); }
    std::array<std::optional<double>, kSettingsKeyCount> values_{};
};

// Why the settings were refused: the first key, in document order, that fails
// a check, and a short English reason ("must be from 1 to 6000").
struct SettingsProblem {
    SettingsKey key;
    QString reason;
};

// Checks the values and, when they pass, gives the record they describe.
//
// Always required: operatingMode (0 or 1), dropMode (0 for the upright device
// type, 1 or 2 for the inverse one) and initSystem (0 or 1). Optional: keyMode
// (0 to 3), since firmware before 1.07 has none, and initTime, which the device
// reports and never takes. The drop mode decides which other keys are used:
// drop mode 0 dropNr; 1 dropNr, leadTime and timeBase; 2 leadTime,
// intervalDispense, timeBase and interval or idleTime or both, which must then
// agree. A used key must be present and within its range (dropNr,
// intervalDispense, idleTime and interval 1 to 6000, leadTime 0 to 600,
// timeBase 1.0 or 0.1). A key the drop mode does not use may be missing
// (its field is then 0) and only has to fit the record, since it is never
// sent: so a document written from any device's settings reads back.
//
// Integer fields take any JSON number with a whole value: 10, 10.0 and 1e1
// are the same number; 2.5 is refused. timeBase must equal the double 1.0 or
// 0.1 exactly, as the literals 1, 1.0, 0.1 and 0.10 all do.
std::variant<DeviceSettings, SettingsProblem> checkSettings(const SettingsValues& values);

// Whether the checks above accept value for the key in settings of this drop
// mode, the key taken alone: the same ranges, without the rules that tie keys
// together.
bool settingsValueAccepted(SettingsKey key, double value, DropMode dropMode);
