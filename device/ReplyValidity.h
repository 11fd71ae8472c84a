#pragma once

#include <cstdint>

// Whether a reply of the read-back is a value its field can hold. The
// protocol's parsers take what they can from any reply, as the window needs;
// this rule says which replies a configuration may be built from.
namespace device {

// The read-back's replies that give a value: the settings fields, by their
// document keys, and the device's state beside them.
enum class ReplyField : uint8_t {
    OperatingMode,
    DropMode,
    IntervalState,
    DropNr,
    LeadTime,
    Interval,
    TimeBase,
    InitSystem,
    KeyMode,
    InitTime,
    DropCounter,
};

// The field's name: its document key ("dropNr"); "intervalState" and
// "dropCounter" for the state.
const char* replyFieldName(ReplyField field);

// Whether the whole reply line is a valid value of its field for a device in
// this drop mode: a number as the query's format writes it, with nothing but
// white space around it, taken without wrapping, and within the range that a
// configuration document accepts for the key in that drop mode. The interval
// reply holds two such numbers, interval and intervalDispense; the state
// fields take any signed 32-bit number.
bool replyValid(ReplyField field, const char* reply, int32_t dropMode);

} // namespace device
