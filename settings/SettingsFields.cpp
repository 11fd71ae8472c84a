#include "settings/SettingsFields.h"

#include <QLatin1StringView>

#include <limits>
#include <type_traits>

namespace {

template <auto Member> double memberValue(const DeviceSettings& settings) {
    return static_cast<double>(settings.*Member);
}

template <auto Member> void setMember(DeviceSettings& settings, double value) {
    using Value = std::remove_cvref_t<decltype(settings.*Member)>;
    settings.*Member = static_cast<Value>(value);
}

template <auto Member> constexpr FieldAccess member() {
    return FieldAccess{memberValue<Member>, setMember<Member>, true};
}

double idleTimeValue(const DeviceSettings& settings) {
    return idleTimeOf(settings);
}

void setIdleTime(DeviceSettings& settings, double value) {
    settings.interval =
        intervalOf(static_cast<int32_t>(value), settings.intervalDispense, settings.leadTime);
}

constexpr FieldAccess kIdleTime{idleTimeValue, setIdleTime, false};

constexpr ValueRange kUnits{1.0, kMaxUnits};
constexpr ValueRange kLeadTime{0.0, kMaxLeadTime};
constexpr ValueRange kUnsignedField{0.0, 4294967295.0};
constexpr ValueRange kSignedField{-2147483648.0, 2147483647.0};
// The finite doubles: what a time base must be wherever the record holds it.
constexpr ValueRange kFinite{std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::max()};
constexpr ValueRange kTimeBases{0.1, 1.0};

constexpr ValueRange codes(int32_t last) {
    return ValueRange{0.0, static_cast<double>(last)};
}

// The operating mode decides the device type, so it goes out with every
// transfer; the drop mode goes out only to the inverse device type, which
// has more than one (drop modes 1 and 2). The initialisation time is shown
// and compared like the other fields of every drop mode, but only the device
// sets it.
constexpr std::array<SettingsField, kSettingsKeyCount> kFields{{
    {SettingsKey::OperatingMode, "operatingMode", member<&DeviceSettings::operatingMode>(),
     FieldKind::Code, "0 (upright) or 1 (inverse)", codes(1), codes(1), kEveryDropMode,
     Presence::Required, Sending::Always},
    {SettingsKey::DropMode, "dropMode", member<&DeviceSettings::dropMode>(), FieldKind::Code,
     "0 (drops), 1 (manual) or 2 (interval)", codes(2), codes(2), kManualMode | kIntervalMode,
     Presence::Required, Sending::InItsDropModes},
    {SettingsKey::DropNr, "dropNr", member<&DeviceSettings::dropNr>(), FieldKind::Amount, nullptr,
     kUnits, kUnsignedField, kDropsMode | kManualMode, Presence::WhereUsed,
     Sending::InItsDropModes},
    {SettingsKey::LeadTime, "leadTime", member<&DeviceSettings::leadTime>(), FieldKind::Amount,
     nullptr, kLeadTime, kUnsignedField, kManualMode | kIntervalMode, Presence::WhereUsed,
     Sending::InItsDropModes},
    {SettingsKey::IntervalDispense, "intervalDispense", member<&DeviceSettings::intervalDispense>(),
     FieldKind::Amount, nullptr, kUnits, kUnsignedField, kIntervalMode, Presence::WhereUsed,
     Sending::InItsDropModes},
    {SettingsKey::IdleTime, "idleTime", kIdleTime, FieldKind::Amount, nullptr, kUnits, kSignedField,
     kIntervalMode, Presence::AsIntervalOrIdleTime, Sending::InItsDropModes},
    {SettingsKey::Interval, "interval", member<&DeviceSettings::interval>(), FieldKind::Amount,
     nullptr, kUnits, kUnsignedField, kIntervalMode, Presence::AsIntervalOrIdleTime,
     Sending::InItsDropModes},
    {SettingsKey::TimeBase, "timeBase", member<&DeviceSettings::timeBase>(), FieldKind::TimeBase,
     nullptr, kTimeBases, kFinite, kManualMode | kIntervalMode, Presence::WhereUsed,
     Sending::InItsDropModes},
    {SettingsKey::InitSystem, "initSystem", member<&DeviceSettings::initSystem>(), FieldKind::Code,
     "0 (off) or 1 (on)", codes(1), codes(1), kEveryDropMode, Presence::Required, Sending::Always},
    {SettingsKey::InitTime, "initTime", member<&DeviceSettings::initTime>(), FieldKind::Amount,
     nullptr, kSignedField, kSignedField, kEveryDropMode, Presence::Optional, Sending::Never},
    {SettingsKey::KeyMode, "keyMode", member<&DeviceSettings::keyMode>(), FieldKind::Code,
     "0, 1, 2 or 3", codes(3), codes(3), kEveryDropMode, Presence::Optional,
     Sending::KeyModeFirmware},
}};

constexpr bool inKeyOrder() {
    for (size_t i = 0; i < kSettingsKeyCount; ++i) {
        if (kFields[i].key != kSettingsKeys[i] || static_cast<size_t>(kSettingsKeys[i]) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inKeyOrder(), "the table lists every key once, in the enum's order");

} // namespace

const std::array<SettingsField, kSettingsKeyCount>& settingsFields() {
    return kFields;
}

const SettingsField& settingsField(SettingsKey key) {
    return kFields[static_cast<size_t>(key)];
}

bool usedInDropMode(const SettingsField& field, DropMode dropMode) {
    if (!isKnown(dropMode)) {
        return false;
    }
    return (field.dropModes & (1u << deviceNumber(dropMode))) != 0;
}

ValueRange rangeInDropMode(const SettingsField& field, DropMode dropMode) {
    return usedInDropMode(field, dropMode) ? field.deviceRange : field.recordRange;
}

QString settingsKeyName(SettingsKey key) {
    return QString::fromLatin1(settingsField(key).name);
}

std::optional<SettingsKey> settingsKeyNamed(QStringView name) {
    for (const SettingsField& field : kFields) {
        if (name == QLatin1StringView(field.name)) {
            return field.key;
        }
    }
    return std::nullopt;
}
