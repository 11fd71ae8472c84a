#include "device/DeviceOperations.h"
#include "serial/SerialLink.h"
#include "support/SimulatedDevice.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Settings commands the simulated device takes in any order.
const TransferPlan kPlan{{"\r!dropnr 11\r", "\r!leadtime 3\r", "\r!initsystem 1\r",
                          "\r!keymode 2\r", "\r!timebase 0.1\r"}};

std::vector<std::string> withoutFrames(const std::vector<std::string>& commands) {
    std::vector<std::string> names;
    for (const std::string& command : commands) {
        names.push_back(command.substr(1, command.size() - 2));
    }
    return names;
}

// A transfer asked to stop after a number of its commands sends exactly those,
// then nothing more: no zeroed counter, no save. Asked to go on throughout, it
// sends the same bytes as without a callback.
TEST(RunTransferTest, StopsBetweenCommandsAndSaysHowManyWent) {
    struct Case {
        size_t allowed;
        bool withCallback;
    };
    const size_t planSize = kPlan.commands.size();
    const Case cases[] = {{0, true},
                          {1, true},
                          {3, true},
                          {planSize, true},
                          {planSize + 1, true},
                          {planSize + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allowed << (c.withCallback ? " asked" : " not asked"));
        SimulatedDevice device;
        ASSERT_TRUE(device.isReady());
        SerialLink link;
        ASSERT_TRUE(serialOpenPath(link, device.portPath()));
        size_t asked = 0;
        const std::function<bool()> keepGoing = [&asked, &c] { return asked++ < c.allowed; };
        const device::TransferOutcome outcome =
            device::runTransfer(link, kPlan, true, c.withCallback ? keepGoing : nullptr);
        ASSERT_TRUE(device.sim().waitForIdle());

        const bool whole = c.allowed > planSize;
        EXPECT_EQ(outcome.stopped, !whole);
        EXPECT_EQ(outcome.sent, std::min(c.allowed, planSize));
        std::vector<std::string> expected = withoutFrames(kPlan.commands);
        expected.resize(outcome.sent);
        if (whole) {
            expected.insert(expected.end(), {"!dropctr 0", "?dropctr", "!save"});
        }
        EXPECT_EQ(device.sim().commands(), expected);
        EXPECT_EQ(outcome.saved, whole);
    }
}

// A port that vanishes between two commands ends the transfer there: the
// outcome says the port was lost and counts only what went out before, and
// nothing is written after (no zeroed counter, no save).
TEST(RunTransferTest, EndsAtALostPortAndSaysHowManyWentBefore) {
    const size_t planSize = kPlan.commands.size();
    for (const size_t before : {size_t{0}, size_t{2}, planSize}) {
        SCOPED_TRACE(testing::Message() << "lost after " << before);
        SimulatedDevice device;
        ASSERT_TRUE(device.isReady());
        SerialLink link;
        ASSERT_TRUE(serialOpenPath(link, device.portPath()));
        size_t asked = 0;
        // Asked before each of the plan's commands and before the counter is
        // zeroed: the device goes once the first `before` commands have
        // arrived. The system may tell of the hang-up a little later than the
        // device went; the test waits for it, so that the loss is known before
        // the next command, as with an adapter pulled between two commands.
        const std::function<bool()> keepGoing = [&] {
            if (asked++ == before) {
                EXPECT_TRUE(device.sim().waitForIdle());
                device.sim().disappear();
                const QDeadlineTimer deadline(2000);
                while (!link.portLost() && !deadline.hasExpired()) {
                    serialWaitForData(link);
                }
            }
            return true;
        };
        const device::TransferOutcome outcome = device::runTransfer(link, kPlan, true, keepGoing);

        EXPECT_TRUE(outcome.portLost);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(outcome.sent, before);
        EXPECT_FALSE(outcome.saved);
        EXPECT_FALSE(outcome.counter.has_value());
        std::vector<std::string> expected = withoutFrames(kPlan.commands);
        expected.resize(before);
        EXPECT_EQ(device.sim().commands(), expected);
    }
}

} // namespace
