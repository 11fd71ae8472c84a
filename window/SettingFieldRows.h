#pragma once

#include "settings/SettingsFields.h"
#include "window/EditedSettings.h"
#include "window/SettingField.h"
#include "window/TextId.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// What the window does with each setting field, one row a field: the setting
// of the settings fields' table it edits, where it holds its value in the
// edited record, in which drop mode's panel the operator sees it, the display
// beside it, what leaving it emptied does and the other field that shows the
// same setting. The typing, the focus loss, the read-back, the import, the
// poll's mirror and Send's reading all go by these rows, so that a field's
// window terms are written once.

// The duration display beside a field: none, or the field's units in the
// time base, of a value that is never negative or of one that may be.
enum class DurationDisplay : uint8_t { None, Unsigned, Signed };

// When Send reads a field into the edited record and checks it.
enum class SendReads : uint8_t {
    // On the upright device type, which has one drop mode only.
    OnUprightType,
    // On the inverse device type in the field's drop mode.
    OnInverseTypeInItsDropMode,
    // In the field's drop mode, whatever the device type.
    InItsDropMode,
};

// Where an edited record holds a field's value.
struct FieldValue {
    // The value, exactly.
    int64_t (*get)(const EditedSettings&);
    // Sets the value; one the member cannot hold wraps as an assignment does.
    void (*set)(EditedSettings&, int64_t);
    // Reads a "%d" number from text into the record; a text without one
    // leaves it as it was. Returns whether a number came.
    bool (*parse)(const char* text, EditedSettings&);
};

struct SettingFieldRow {
    SettingField field;
    SettingsKey key;
    // The drop mode whose panel shows the field, and whose ranges its value
    // must lie in. The interval panel's fields make up the interval: there an
    // empty text stands for 0, and each change shows the interval's new total.
    DropMode dropMode;
    SendReads sendReads;
    FieldValue value;
    DurationDisplay duration;
    // How many characters of its text a change reads.
    size_t charsRead;
    // Whether the field, left empty, takes the device's value again. A field
    // that does not must hold a number when it is sent: it must not send a
    // value the operator no longer sees.
    bool refillsWhenLeftEmpty;
    // The other field of the same setting, which leaving this one keeps
    // equal to it.
    std::optional<SettingField> twin;
    // What Send says when the field's value is out of its range.
    TextId refusal;
};

std::span<const SettingFieldRow> settingFieldRows();
const SettingFieldRow& settingFieldRow(SettingField field);

// Whether a field's edits make up the interval (the interval panel's).
bool makesUpInterval(const SettingFieldRow& row);

// The device's copy as the fields show it: the record, and the idling time it
// leaves of its interval.
EditedSettings asShown(const DeviceSettings& settings);
