#include "window/SettingFieldRows.h"

#include "device/Protocol.h"

#include <array>
#include <type_traits>

namespace {

template <auto Member> int64_t memberValue(const EditedSettings& settings) {
    return settings.*Member;
}

// An unsigned member takes an unsigned scan: a negative text wraps far above
// any range, as the device's own scan does.
template <auto Member> bool parseMember(const char* text, EditedSettings& settings) {
    using Value = std::remove_cvref_t<decltype(settings.*Member)>;
    if constexpr (std::is_unsigned_v<Value>) {
        return protocol::parseUnsigned(text, settings.*Member);
    } else {
        return protocol::parseInt(text, settings.*Member);
    }
}

template <auto Member> void setMember(EditedSettings& settings, int64_t value) {
    using Value = std::remove_cvref_t<decltype(settings.*Member)>;
    settings.*Member = static_cast<Value>(value);
}

template <auto Member> constexpr FieldValue member() {
    return FieldValue{memberValue<Member>, setMember<Member>, parseMember<Member>};
}

// The drops per press is read as at most 15 characters.
constexpr size_t kDropCountChars = 15;
constexpr size_t kWholeText = kFieldTextSize;

// The lead time lives in two fields, one in each timed drop mode's panel.
constexpr std::array<SettingFieldRow, kSettingFieldCount> kRows{{
    {SettingField::DropCount, SettingsKey::DropNr, DropMode::Drops, SendReads::OnUprightType,
     member<&EditedSettings::dropNr>(), DurationDisplay::None, kDropCountChars, false, std::nullopt,
     TXT_ERR_DROPS_PER_PRESS},
    {SettingField::PressDuration, SettingsKey::DropNr, DropMode::Manual,
     SendReads::OnInverseTypeInItsDropMode, member<&EditedSettings::dropNr>(),
     DurationDisplay::Unsigned, kWholeText, true, std::nullopt, TXT_ERR_DURATION_PER_PRESS},
    {SettingField::ManualLeadTime, SettingsKey::LeadTime, DropMode::Manual,
     SendReads::InItsDropMode, member<&EditedSettings::leadTime>(), DurationDisplay::Unsigned,
     kWholeText, true, SettingField::IntervalLeadTime, TXT_ERR_LEAD_TIME},
    {SettingField::IntervalLeadTime, SettingsKey::LeadTime, DropMode::Interval,
     SendReads::InItsDropMode, member<&EditedSettings::leadTime>(), DurationDisplay::Unsigned,
     kWholeText, true, SettingField::ManualLeadTime, TXT_ERR_LEAD_TIME},
    {SettingField::IntervalDispense, SettingsKey::IntervalDispense, DropMode::Interval,
     SendReads::InItsDropMode, member<&EditedSettings::intervalDispense>(),
     DurationDisplay::Unsigned, kWholeText, true, std::nullopt, TXT_ERR_DURATION_PER_INTERVAL},
    {SettingField::IdleTime, SettingsKey::IdleTime, DropMode::Interval, SendReads::InItsDropMode,
     member<&EditedSettings::idleTime>(), DurationDisplay::Signed, kWholeText, true, std::nullopt,
     TXT_ERR_IDLING_TIME},
}};

constexpr bool inFieldOrder() {
    for (size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<size_t>(kRows[i].field) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inFieldOrder(), "the rows list every field once, in the enum's order");

} // namespace

std::span<const SettingFieldRow> settingFieldRows() {
    return kRows;
}

const SettingFieldRow& settingFieldRow(SettingField field) {
    return kRows[static_cast<size_t>(field)];
}

bool makesUpInterval(const SettingFieldRow& row) {
    return row.dropMode == DropMode::Interval;
}

EditedSettings asShown(const DeviceSettings& settings) {
    EditedSettings shown;
    shown = settings;
    shown.idleTime = idleTimeOf(settings);
    return shown;
}
