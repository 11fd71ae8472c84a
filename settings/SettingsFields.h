#pragma once

#include "settings/SettingsModel.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

// The settings fields in one table: for each, its key in a configuration
// document, where the record holds it, which values it takes, which drop
// modes use it and when a transfer sends it. Every rule that goes by field
// (the checks, the document, the change lamps, the device's copy after a
// transfer, the comparison with a device) reads this table, so that a field's
// facts are written once.

// The keys of a document's settings object, in the order a document lists
// them. The record's fields, and idleTime, which the record holds as the
// interval's remainder.
enum class SettingsKey : uint8_t {
    OperatingMode,
    DropMode,
    DropNr,
    LeadTime,
    IntervalDispense,
    IdleTime,
    Interval,
    TimeBase,
    InitSystem,
    InitTime,
    KeyMode,
};
inline constexpr SettingsKey kSettingsKeys[] = {
    SettingsKey::OperatingMode, SettingsKey::DropMode,         SettingsKey::DropNr,
    SettingsKey::LeadTime,      SettingsKey::IntervalDispense, SettingsKey::IdleTime,
    SettingsKey::Interval,      SettingsKey::TimeBase,         SettingsKey::InitSystem,
    SettingsKey::InitTime,      SettingsKey::KeyMode,
};
inline constexpr size_t kSettingsKeyCount = std::size(kSettingsKeys);

// The drop modes as a set, one bit each at the mode's number.
using DropModes = uint8_t;
inline constexpr DropModes kDropsMode = 1u << 0;
inline constexpr DropModes kManualMode = 1u << 1;
inline constexpr DropModes kIntervalMode = 1u << 2;
inline constexpr DropModes kEveryDropMode = kDropsMode | kManualMode | kIntervalMode;

// What kind of value a field holds: one of a few codes, an amount (a count or
// a duration in whole units or seconds), or the time base, which takes two
// named values rather than a range.
enum class FieldKind : uint8_t { Code, Amount, TimeBase };

// When a document must give the field.
enum class Presence : uint8_t {
    // Always.
    Required,
    // Where the drop mode uses it.
    WhereUsed,
    // Where the drop mode uses it, as interval, idleTime or both: the two
    // describe one setting.
    AsIntervalOrIdleTime,
    // Never: the field stays 0 when it is missing.
    Optional,
};

// When a transfer sends the field.
enum class Sending : uint8_t {
    // In every transfer, whatever the drop mode.
    Always,
    // In the drop modes that use it.
    InItsDropModes,
    // Only to firmware that knows the key mode.
    KeyModeFirmware,
    // Never: the device reports it and never takes it.
    Never,
};

struct ValueRange {
    double min;
    double max;
};

// Where a record holds a field: the field's value in a record, and the
// record made to hold a value within the field's record range. Integers pass
// through a double without loss.
struct FieldAccess {
    double (*get)(const DeviceSettings&);
    void (*set)(DeviceSettings&, double);
    // Whether the record holds the field as a member of its own; the idling
    // time is only the remainder of the interval, and setting it sets the
    // interval it makes with the lead time and dispensing duration the
    // record holds.
    bool stored;
};

struct SettingsField {
    SettingsKey key;
    // The key in a document, "dropNr".
    const char* name;
    FieldAccess access;
    FieldKind kind;
    // The codes a code field takes, worded as a reason: "0 (off) or 1 (on)".
    const char* codes;
    // What the device accepts where the drop mode uses the field. A time base
    // takes only the two ends of this range.
    ValueRange deviceRange;
    // What the record holds, where the drop mode does not use the field.
    ValueRange recordRange;
    DropModes dropModes;
    Presence presence;
    Sending sending;
};

// Every field, in document order.
const std::array<SettingsField, kSettingsKeyCount>& settingsFields();
const SettingsField& settingsField(SettingsKey key);

// Whether a field is used in a drop mode; no field is used in a drop mode
// the device does not know.
bool usedInDropMode(const SettingsField& field, DropMode dropMode);
// The range a field's value must lie in for a drop mode: the device's where
// the drop mode uses the field, else the record's.
ValueRange rangeInDropMode(const SettingsField& field, DropMode dropMode);

// The key's name in a document, as "dropNr".
QString settingsKeyName(SettingsKey key);
std::optional<SettingsKey> settingsKeyNamed(QStringView name);
