#pragma once

#include <optional>
#include <string_view>

namespace sim {

// How the simulated device spoils its replies, for tests of a misbehaving
// device. A fault changes only what is sent back; every command is still
// carried out.
enum class Fault {
    None,             // replies as it should
    Silent,           // never replies
    Garbage,          // each reply is a line of bytes that holds no number
    Overlong,         // each reply is padded to Options::overlongLength characters
    NoCarriageReturn, // each reply lacks its terminating carriage return
    Late,             // each reply comes Options::lateMs after the command
    Trickle,          // each reply is padded with nines to Options::overlongLength
                      // characters and leaves one byte every Options::trickleMs
};

// The names used on the command line and on standard input: "none",
// "silent", "garbage", "overlong", "nocr", "late", "trickle".
std::optional<Fault> faultNamed(std::string_view name);
std::string_view faultName(Fault fault);

} // namespace sim
