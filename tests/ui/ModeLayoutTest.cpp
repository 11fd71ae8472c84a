#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/ExpectedControlGroups.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using ModeLayoutTest = DeviceWindowFixture;

using Replies = std::vector<std::pair<const char*, const char*>>;

// Every query but the version's, answered with bytes that hold no number.
Replies garbageAfterTheVersion() {
    Replies replies;
    for (const char* query :
         {"?operatingmode", "?dropmode", "?intervalstate", "?dropnr", "?leadtime", "?interval",
          "?timebase", "?initsystem", "?keymode", "?inittime", "?dropctr", "?status", "?err"}) {
        replies.emplace_back(query, "\x01zz#");
    }
    return replies;
}

// One poll cycle with these replies, and the drop mode the window must then
// be laid out for.
struct PollStage {
    Replies replies;
    int layout;
};

} // namespace

// Whatever the device answers after a correct identification, the window
// shows the panels of exactly one drop mode, whole, and that mode is the one
// the edit copy holds: never the upright and the manual panel at once.
TEST_F(ModeLayoutTest, GarbageRepliesLeaveTheLayoutOfExactlyOneDropMode) {
    const struct {
        const char* name;
        int deviceDropMode;
        Replies atConnect;
        int layoutAfterConnect;
        std::vector<PollStage> stages;
    } cases[] = {
        {"manual device, then a drop mode that is no number",
         1,
         {},
         1,
         {{{{"?dropmode", "abc"}, {"?operatingmode", "abc"}}, 0}}},
        {"interval device, then a drop mode that is no number",
         2,
         {},
         2,
         {{{{"?dropmode", "\x7f"}}, 0}}},
        {"upright device, then a number in garbage, then garbage",
         0,
         {},
         0,
         {{{{"?dropmode", "1#%"}}, 1}, {{{"?dropmode", "#"}}, 0}}},
        {"garbage after the version from the start",
         1,
         garbageAfterTheVersion(),
         0,
         {{garbageAfterTheVersion(), 0}}},
        {"drop mode out of range at connect",
         1,
         {{"?dropmode", "7"}},
         0,
         {{{{"?dropmode", "7"}}, 0}, {{{"?dropmode", "2"}}, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.operatingMode = c.deviceDropMode == 0 ? 0 : 1;
        options.dropMode = c.deviceDropMode;
        startDevice(options);
        for (const auto& [query, reply] : c.atConnect) {
            device().setReply(query, reply);
        }

        const auto expectOneLayout = [this](int mode) {
            EXPECT_EQ(context().editSettings.dropMode, DropMode{mode});
            for (const expected::PanelControl& control : expected::kPanelControls) {
                EXPECT_EQ(enabled(control.id), control.enabledIn(DropMode{mode}))
                    << "control " << static_cast<int>(control.id);
            }
            if (mode != 0) {
                EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), mode == 2 ? 1 : 0);
            }
            EXPECT_EQ(textOf(IDC_COUNTER_LABEL), mode == 0 ? "Counter" : "Dispensing duration");
        };

        connectAndPassHoldoff();
        ASSERT_TRUE(enabled(IDC_DISCONNECT));
        {
            SCOPED_TRACE("after the connect");
            expectOneLayout(c.layoutAfterConnect);
        }
        for (size_t stage = 0; stage < c.stages.size(); ++stage) {
            SCOPED_TRACE("after poll " + std::to_string(stage + 1));
            for (const auto& [query, reply] : c.stages[stage].replies) {
                device().setReply(query, reply);
            }
            pollOnce();
            ASSERT_TRUE(enabled(IDC_DISCONNECT));
            expectOneLayout(c.stages[stage].layout);
        }
    }
}
