#include "device/TransferSteps.h"
#include "device/DeviceOperations.h"
#include "serial/SerialLink.h"
#include "support/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the simulated device records of a command: the command without the
// carriage returns that frame it.
std::vector<std::string> unframed(const std::vector<device::TransferStep>& steps) {
    std::vector<std::string> names;
    for (const device::TransferStep& step : steps) {
        names.push_back(step.command.substr(1, step.command.size() - 2));
    }
    return names;
}

// The list a dry run prints is what a transfer of the same plan puts on the
// wire, command for command, with and without the save, for plans of every
// length; and the transfer's outcome follows the list's replies.
TEST(TransferStepsTest, ListsWhatTheTransferSends) {
    struct Case {
        const char* name;
        TransferPlan plan;
        bool save;
    };
    const TransferPlan whole{{"\r!operatingmode 0\r", "\r!initsystem 1\r", "\r!keymode 2\r",
                              "\r!dropnr 11\r", "\r!timebase 0.1\r", "\r!leadtime 3\r"}};
    const Case cases[] = {
        {"no settings", {}, false},
        {"no settings, saved", {}, true},
        {"one setting", {{"\r!dropnr 7\r"}}, false},
        {"every setting", whole, false},
        {"every setting, saved", whole, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice device;
        ASSERT_TRUE(device.isReady());
        SerialLink link;
        ASSERT_TRUE(serialOpenPath(link, device.portPath()));

        const std::vector<device::TransferStep> steps = device::transferSteps(c.plan, c.save);
        const device::TransferOutcome outcome = device::runTransfer(link, c.plan, c.save);
        ASSERT_TRUE(device.sim().waitForIdle());

        EXPECT_EQ(device.sim().commands(), unframed(steps));
        EXPECT_EQ(outcome.sent, c.plan.commands.size());
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(outcome.counter, 0);
        EXPECT_EQ(outcome.saved, c.save);
    }
}

} // namespace
