#include "device/TransferSteps.h"

#include "device/Protocol.h"

namespace device {

std::vector<TransferStep> transferSteps(const TransferPlan& plan, bool save) {
    std::vector<TransferStep> steps;
    steps.reserve(plan.commands.size() + 3);
    for (const std::string& command : plan.commands) {
        steps.push_back({TransferStep::Kind::Setting, command});
    }
    steps.push_back({TransferStep::Kind::ZeroCounter, protocol::kClearDropCounter});
    steps.push_back({TransferStep::Kind::ReadCounter, protocol::kQueryDropCounter});
    if (save) {
        steps.push_back({TransferStep::Kind::Save, protocol::kSave});
    }
    return steps;
}

} // namespace device
