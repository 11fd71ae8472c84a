#pragma once

#include <string>

namespace sim {

// The version number in a version reply: the leading decimal number of the
// fourth word, which ends at its first comma ("1.07,HW2" gives 1.07). A
// reply without a fourth word or without a number there gives 0.0.
double firmwareVersionOf(const std::string& versionReply);

// Firmware newer than 1.06 knows the key mode; older firmware ignores its
// commands and answers nothing to them.
bool keyModeSupportedBy(const std::string& versionReply);

} // namespace sim
