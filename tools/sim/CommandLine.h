#pragma once

#include "sim/Simulator.h"

#include <string>
#include <vector>

namespace sim {

// The options of the nolvane-sim executable, read from its arguments.
struct CommandLine {
    Options options;
    bool help = false;
    bool version = false;
    std::string error; // empty when the arguments were understood
};

// Reads the arguments after the program name. Each option with a value takes
// it as the next argument or after "=" ("--link PATH", "--link=PATH");
// "--pace" takes the next argument as its baud rate only when that is a whole
// number. --help, then --version, win over a refused value, not over an
// unknown option.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
// The program's name and version, one line.
std::string versionText();

} // namespace sim
