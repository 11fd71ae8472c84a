#pragma once

#include "settings/DeviceModes.h"

#include <cstdint>
#include <string_view>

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
    Status,
    Error,
};

// The field's name: its document key ("dropNr"); "intervalState",
// "dropCounter", "status" and "error" for the state.
const char* replyFieldName(ReplyField field);

// Whether the whole reply line is a valid value of its field for a device in
// this drop mode: a number as the query's format writes it, with nothing but
// spaces around it, taken without wrapping, and within the range that a
// configuration document accepts for the key in that drop mode. A NUL or any
// other control character in the line makes it none. The interval reply holds
// two such numbers, interval and intervalDispense; the run state and the
// interval state are 0 or 1; the counter and the error code take any signed
// 32-bit number.
bool replyValid(ReplyField field, std::string_view reply, DropMode dropMode);

// Whether what a lenient reader takes from the reply is the device's value, as
// the window reads its replies: the line holds no NUL (which would end the
// text the reader sees), and the number it begins with, if any, fits its
// field without wrapping (a signed or an unsigned 32-bit number). A reply
// that does not fit counts as no answer; one without a number is the
// reader's own business.
bool replyFits(ReplyField field, std::string_view reply);

} // namespace device
