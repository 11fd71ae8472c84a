#pragma once

#include "sim/Simulator.h"

#include <string>

namespace sim {

// What one control command did: the line to print ("ok", "ok <detail>" or
// "error: <reason>") and whether the simulator should end.
struct ControlResult {
    std::string output;
    bool quit = false;
};

// Carries out one line of runtime control as read from the executable's
// standard input (the commands are listed in usageText()).
ControlResult runControlCommand(Simulator& simulator, const std::string& line);

// The state as one line of "name=value" pairs.
std::string describeState(const State& state);

} // namespace sim
