#pragma once

#include "device/TransferPlan.h"

#include <string>
#include <vector>

// Everything a transfer sends, in order: the plan's settings commands, the
// counter zeroed and read back, and, when asked, the save. The transfer
// follows this list and a dry run prints it, so the two cannot drift apart.
namespace device {

struct TransferStep {
    enum class Kind {
        Setting,     // one of the plan's commands, sent without a reply
        ZeroCounter, // sent without a reply
        ReadCounter, // a query whose reply is the counter
        Save,        // the save, whose reply is read but not looked at
    };
    Kind kind;
    // The whole command, framed by carriage returns.
    std::string command;
};

std::vector<TransferStep> transferSteps(const TransferPlan& plan, bool save);

} // namespace device
