// Arbitrary text typed into each setting field. The field's change handler
// reads at most its buffer's characters and parses them with "%d"; its
// displays must stay within their buffers whatever the time base; leaving an
// emptied field refills it from the device copy.
//
// Input: time base (8 bytes), device value (4), value before the edit (4), a
// choice byte (field, whether the field is left afterwards, drop mode), then
// the typed text.
#include "fuzz/Invariant.h"
#include "fuzz/ScanReference.h"
#include "settings/SettingsModel.h"
#include "tests/support/RecordingView.h"
#include "window/AppContext.h"
#include "window/FieldEditing.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

namespace {

enum class Target { DropNr, LeadTime, IntervalDispense, IdleTime };

struct Field {
    SettingField field;
    // Whether leaving the field emptied refills it (the drop count does not).
    bool refills;
    size_t maxChars;
    bool emptyIsZero;
    Target target;
    bool showsTotal;
    // The other field showing the same value, or the field itself.
    SettingField twin;
};

const Field kFields[] = {
    {SettingField::DropCount, false, 15, false, Target::DropNr, false, SettingField::DropCount},
    {SettingField::PressDuration, true, 63, false, Target::DropNr, false,
     SettingField::PressDuration},
    {SettingField::ManualLeadTime, true, 63, false, Target::LeadTime, false,
     SettingField::IntervalLeadTime},
    {SettingField::IntervalLeadTime, true, 63, true, Target::LeadTime, true,
     SettingField::ManualLeadTime},
    {SettingField::IntervalDispense, true, 63, true, Target::IntervalDispense, true,
     SettingField::IntervalDispense},
    {SettingField::IdleTime, true, 63, true, Target::IdleTime, true, SettingField::IdleTime},
};

constexpr size_t kDisplaySize = 64;
// What the window gives the model of a field's text.
constexpr size_t kGivenChars = kFieldTextSize - 1;
constexpr size_t kHeaderSize = 8 + 4 + 4 + 1;

// The records the fields' handlers work on, reset for each input.
AppContext& context() {
    static AppContext records;
    return records;
}

uint32_t editValue(Target target) {
    switch (target) {
    case Target::DropNr:
        return context().editSettings.dropNr;
    case Target::LeadTime:
        return context().editSettings.leadTime;
    case Target::IntervalDispense:
        return context().editSettings.intervalDispense;
    case Target::IdleTime:
        return static_cast<uint32_t>(context().editSettings.idleTime);
    }
    return 0;
}

void setEditValue(Target target, uint32_t value) {
    switch (target) {
    case Target::DropNr:
        context().editSettings.dropNr = value;
        break;
    case Target::LeadTime:
        context().editSettings.leadTime = value;
        break;
    case Target::IntervalDispense:
        context().editSettings.intervalDispense = value;
        break;
    case Target::IdleTime:
        context().editSettings.idleTime = static_cast<int32_t>(value);
        break;
    }
}

// The idling time has no device field of its own: it is what remains of the
// device's interval.
void setDeviceValue(Target target, uint32_t value) {
    switch (target) {
    case Target::DropNr:
        context().deviceSettings.dropNr = value;
        break;
    case Target::LeadTime:
        context().deviceSettings.leadTime = value;
        break;
    case Target::IntervalDispense:
        context().deviceSettings.intervalDispense = value;
        break;
    case Target::IdleTime:
        context().deviceSettings.interval = value;
        break;
    }
}

// The text a handler sees: at most maxChars bytes, up to the first NUL.
std::string handlerText(const std::string& typed, size_t maxChars) {
    return typed.substr(0, maxChars).c_str();
}

void checkDisplay(const std::string& shown, const char* typed) {
    requireInvariant(shown.size() < kDisplaySize && shown.find(',') == std::string::npos,
                     "a display fits its 64-byte buffer and uses \".\"", typed);
}

void checkDisplays(const RecordingView& view, const char* typed) {
    for (const Field& field : kFields) {
        checkDisplay(view.duration(field.field), typed);
    }
    checkDisplay(view.intervalTotal(), typed);
}

void checkTotal(const RecordingView& view, const char* typed) {
    requireInvariant(context().editSettings.interval ==
                         static_cast<uint32_t>(context().editSettings.idleTime) +
                             context().editSettings.intervalDispense +
                             context().editSettings.leadTime,
                     "the interval total is idle + dispense + lead", typed);
    std::optional<IntervalLamp> expected;
    if (context().editSettings.dropMode == DropMode::Interval) {
        expected = intervalValid(context().editSettings.interval) ? IntervalLamp::Valid
                                                                  : IntervalLamp::Invalid;
    }
    requireInvariant(view.interval() == expected,
                     "the interval lamp follows the total in interval mode only", typed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) {
        return 0;
    }
    double timeBase = 0.0;
    uint32_t deviceValue = 0;
    uint32_t before = 0;
    std::memcpy(&timeBase, data, 8);
    std::memcpy(&deviceValue, data + 8, 4);
    std::memcpy(&before, data + 12, 4);
    const uint8_t choice = data[16];
    const Field& field = kFields[choice % std::size(kFields)];
    const bool leaveField = (choice / 8) % 2 == 1;
    const DropMode dropMode{(choice / 16) % 3};
    const std::string typed(reinterpret_cast<const char*>(data + kHeaderSize), size - kHeaderSize);

    context().editSettings = EditedSettings{};
    context().deviceSettings = DeviceSettings{};
    context().appState = AppState{};
    context().editSettings.timeBase = timeBase;
    context().editSettings.dropMode = dropMode;
    setDeviceValue(field.target, deviceValue);
    setEditValue(field.target, before);
    RecordingView view;

    // The field holds what was typed, byte for byte; the model is given its
    // first characters.
    view.showField(field.field, typed.c_str());
    editField(context(), view, field.field, typed.substr(0, kGivenChars));
    const std::string seen = handlerText(typed, field.maxChars);
    const scanreference::IntScan scan = scanreference::scanInt(seen.c_str());
    const uint32_t expected = field.emptyIsZero && seen.empty() ? 0u
                              : scan.matched                    ? scan.value
                                                                : before;
    requireInvariant(editValue(field.target) == expected,
                     "a field takes the \"%d\" of its first characters, else keeps its value",
                     seen.c_str());
    checkDisplays(view, seen.c_str());
    if (field.showsTotal) {
        checkTotal(view, seen.c_str());
    }

    if (!leaveField || !field.refills) {
        return 0;
    }
    const uint32_t edited = editValue(field.target);
    ::leaveField(context(), view, field.field, typed.substr(0, kGivenChars));
    const std::string left = handlerText(view.field(field.field), field.maxChars);
    if (seen.empty()) {
        const uint32_t fromDevice =
            field.target == Target::IdleTime
                ? static_cast<uint32_t>(idleTimeOf(context().deviceSettings))
                : deviceValue;
        const scanreference::IntScan refill = scanreference::scanInt(left.c_str());
        requireInvariant(
            editValue(field.target) == fromDevice && refill.matched && refill.value == fromDevice,
            "an emptied field is refilled with the device value, which parses back", left.c_str());
    } else {
        requireInvariant(
            view.field(field.field) == typed.c_str() && editValue(field.target) == edited,
            "leaving a filled field changes neither its text nor its value", seen.c_str());
    }
    if (field.twin != field.field) {
        requireInvariant(view.field(field.twin) == left,
                         "the other lead-time field takes this field's text", left.c_str());
    }
    checkDisplays(view, left.c_str());
    if (field.showsTotal) {
        checkTotal(view, left.c_str());
    }
    return 0;
}
