#include "settings/SettingsModel.h"
#include "ui/TextTable.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"

#include <QComboBox>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Edits = std::vector<std::pair<ControlId, std::string>>;
using Commands = std::vector<std::string>;

sim::Options deviceWith(const std::string& firmware, int operatingMode, int dropMode) {
    sim::Options options;
    options.versionReply = "Nolvane Dispenser Firmware " + firmware + ",HW2";
    options.operatingMode = operatingMode;
    options.dropMode = dropMode;
    return options;
}

Commands joined(Commands head, const Commands& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

bool sameSettings(const DeviceSettings& a, const DeviceSettings& b) {
    return a.dropNr == b.dropNr && a.dropMode == b.dropMode && a.interval == b.interval &&
           a.intervalDispense == b.intervalDispense && a.leadTime == b.leadTime &&
           a.operatingMode == b.operatingMode && a.initSystem == b.initSystem &&
           a.initTime == b.initTime && a.keyMode == b.keyMode && a.timeBase == b.timeBase;
}

class SettingsTransferTest : public DeviceWindowFixture {
protected:
    void type(ControlId id, const std::string& text) { operatorinput::typeInto(widget(id), text); }
    void clickOn(ControlId id) { operatorinput::click(widget(id)); }
    void edit(const Edits& edits) {
        for (const auto& [id, text] : edits) {
            type(id, text);
        }
    }
    Commands sent() {
        EXPECT_TRUE(device().waitForIdle());
        return device().commands();
    }
};

// ---------------------------------------------------------------------------
// What a transfer that passes every check writes, by device type, drop mode,
// firmware and button.

TEST_F(SettingsTransferTest, WritesTheCommandsOfTheDeviceTypeAndDropModeInOrder) {
    const struct {
        const char* name;
        const char* firmware;
        int operatingMode;
        int dropMode;
        Edits edits;
        bool timeBase100ms;
        bool save;
        Commands commands;
        const char* counterTime;
    } cases[] = {
        {"upright, 1.07, send",
         "1.07",
         0,
         0,
         {{IDC_DROP_COUNT, "12"}},
         false,
         false,
         {"!operatingmode 0", "!initsystem 1", "!keymode 3", "!dropnr 12", "!dropctr 0",
          "?dropctr"},
         "Drops"},
        {"upright, 1.06, save",
         "1.06",
         0,
         0,
         {{IDC_DROP_COUNT, "12"}},
         false,
         true,
         {"!operatingmode 0", "!initsystem 1", "!dropnr 12", "!dropctr 0", "?dropctr", "!save"},
         "Drops"},
        {"manual, 1.07, send",
         "1.07",
         1,
         1,
         {{IDC_PRESS_DURATION, "25"}, {IDC_MANUAL_LEAD_TIME, "3"}},
         true,
         false,
         {"!operatingmode 1", "!initsystem 1", "!keymode 3", "!dropmode 1", "!dropnr 25",
          "!timebase 0.100000", "!leadtime 3", "!dropctr 0", "?dropctr"},
         "x 0.1 s = 4.2 s"},
        {"manual, 1.06, save",
         "1.06",
         1,
         1,
         {{IDC_PRESS_DURATION, "25"}, {IDC_MANUAL_LEAD_TIME, "3"}},
         false,
         true,
         {"!operatingmode 1", "!initsystem 1", "!dropmode 1", "!dropnr 25", "!timebase 1.000000",
          "!leadtime 3", "!dropctr 0", "?dropctr", "!save"},
         "x 1.0 s = 42.0 s"},
        {"interval, 1.07, send",
         "1.07",
         1,
         2,
         {{IDC_INTERVAL_LEAD_TIME, "3"}, {IDC_INTERVAL_DISPENSE, "4"}, {IDC_IDLE_TIME, "10"}},
         true,
         false,
         {"!operatingmode 1", "!initsystem 1", "!keymode 3", "!dropmode 2", "!timebase 0.100000",
          "!leadtime 3", "!interval 17 4", "!dropctr 0", "?dropctr"},
         "x 0.1 s = 4.2 s"},
        {"interval, 1.06, save",
         "1.06",
         1,
         2,
         {{IDC_INTERVAL_LEAD_TIME, "3"}, {IDC_INTERVAL_DISPENSE, "4"}, {IDC_IDLE_TIME, "10"}},
         false,
         true,
         {"!operatingmode 1", "!initsystem 1", "!dropmode 2", "!timebase 1.000000", "!leadtime 3",
          "!interval 17 4", "!dropctr 0", "?dropctr", "!save"},
         "x 1.0 s = 42.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(deviceWith(c.firmware, c.operatingMode, c.dropMode));
        ASSERT_TRUE(device().setValue("dropctr", "42"));
        connectAndPassHoldoff();
        const bool keyModeSent = std::string(c.firmware) == "1.07";
        ASSERT_NO_FATAL_FAILURE(edit(c.edits));
        clickOn(IDC_INIT_SYSTEM);
        if (keyModeSent) {
            operatorinput::choose(widget<QComboBox>(IDC_KEY_MODE), 3);
        }
        if (c.timeBase100ms) {
            clickOn(IDC_TIMEBASE_100MS);
        }
        ASSERT_TRUE(device().received().empty());
        pollOnce();
        ASSERT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_RED_SMALL);
        device().clearReceived();

        clickOn(c.save ? IDC_SAVE_SETTINGS : IDC_SEND_SETTINGS);

        EXPECT_EQ(sent(), c.commands);
        EXPECT_TRUE(messageBoxes.boxes().empty());
        EXPECT_FALSE(enabled(IDC_SEND_SETTINGS));
        EXPECT_FALSE(enabled(IDC_SAVE_SETTINGS));
        EXPECT_FALSE(enabled(IDC_START));
        EXPECT_EQ(textOf(IDC_COUNTER_TIME), c.counterTime);
        EXPECT_EQ(appState.dropCounter, 0);
        EXPECT_EQ(appState.counterAtStart, 0);
        EXPECT_EQ(appState.pollHoldoff, 2);
        EXPECT_EQ(appState.settingsSaved, c.save);

        const sim::State held = device().state();
        EXPECT_EQ(held.counter, 0);
        EXPECT_EQ(held.initSystem, 1);
        EXPECT_EQ(held.keyMode, keyModeSent ? 3 : 1);
        EXPECT_EQ(held.operatingMode, c.operatingMode);
        EXPECT_EQ(held.dropMode, c.dropMode);
        if (c.dropMode != 2) {
            EXPECT_EQ(held.dropNr, c.dropMode == 0 ? 12 : 25);
        } else {
            EXPECT_EQ(held.interval, 17);
            EXPECT_EQ(held.intervalDispense, 4);
        }
        if (c.dropMode != 0) {
            EXPECT_EQ(held.leadTime, 3);
            EXPECT_EQ(held.timeBase, c.timeBase100ms ? 0.1 : 1.0);
        }
        if (c.save) {
            EXPECT_TRUE(held.saved == static_cast<const sim::DeviceConfig&>(held));
        }
        // The device copy now agrees with the window on every compared field:
        // the first poll after the hold-off finds nothing unsent.
        tick(2);
        EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
        EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
        pollOnce();
        EXPECT_TRUE(enabled(IDC_START));
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_GREY_SMALL);
        EXPECT_EQ(view().picture(IDC_LED_UNSAVED),
                  c.save ? BitmapId::IDB_LED_GREY_SMALL : BitmapId::IDB_LED_YELLOW_SMALL);
        EXPECT_EQ(view().picture(IDC_LED_SAVED),
                  c.save ? BitmapId::IDB_LED_GREEN_SMALL : BitmapId::IDB_LED_GREY_SMALL);
    }
}

// ---------------------------------------------------------------------------
// Interval mode: lead time and interval go out in the one order the device
// accepts (it refuses an interval not longer than lead time plus dispensing
// duration), or not at all when no order fits.

TEST_F(SettingsTransferTest, IntervalRuleChoosesTheOrderTheDeviceAccepts) {
    const Commands head = {"!operatingmode 1", "!initsystem 0", "!keymode 1", "!dropmode 2",
                           "!timebase 1.000000"};
    const Commands tail = {"!dropctr 0", "?dropctr"};
    const struct {
        const char* name;
        // The device's lead time and interval "TOTAL DISPENSE" before the transfer.
        const char* deviceLeadTime;
        const char* deviceInterval;
        // Lead time, dispensing duration and idling time typed in.
        const char* leadTime;
        const char* dispense;
        const char* idle;
        Commands rule;
        // What the device holds afterwards: lead time, interval, dispensing.
        int heldLeadTime;
        int heldInterval;
        int heldDispense;
    } cases[] = {
        // Interval first would be refused: 12 is not longer than 10 + 5.
        {"lead time first",
         "10",
         "20 5",
         "1",
         "5",
         "6",
         {"!leadtime 1", "!interval 12 5"},
         1,
         12,
         5},
        // Lead time first would be refused: 20 is not longer than 30 + 5.
        {"interval first",
         "2",
         "20 5",
         "30",
         "5",
         "10",
         {"!interval 45 5", "!leadtime 30"},
         30,
         45,
         5},
        // The device's interval is already too short and the new lead time is
        // shorter than its own: neither order fits, so neither is written.
        {"neither", "10", "5 5", "1", "3", "2", {}, 10, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(deviceWith("1.07", 1, 2));
        ASSERT_TRUE(device().setValue("leadtime", c.deviceLeadTime));
        ASSERT_TRUE(device().setValue("interval", c.deviceInterval));
        connectAndPassHoldoff();
        ASSERT_NO_FATAL_FAILURE(edit({{IDC_INTERVAL_LEAD_TIME, c.leadTime},
                                      {IDC_INTERVAL_DISPENSE, c.dispense},
                                      {IDC_IDLE_TIME, c.idle}}));

        clickOn(IDC_SEND_SETTINGS);

        EXPECT_EQ(sent(), joined(joined(head, c.rule), tail));
        const sim::State held = device().state();
        EXPECT_EQ(held.leadTime, c.heldLeadTime);
        EXPECT_EQ(held.interval, c.heldInterval);
        EXPECT_EQ(held.intervalDispense, c.heldDispense);
        // The device copy takes the window's values whether or not they went out.
        EXPECT_EQ(deviceSettings.leadTime, editSettings.leadTime);
        EXPECT_EQ(deviceSettings.interval, editSettings.interval);
        EXPECT_EQ(deviceSettings.intervalDispense, editSettings.intervalDispense);
        EXPECT_EQ(deviceSettings.dropMode, 2);
        EXPECT_EQ(held.counter, 0);
    }
}

// ---------------------------------------------------------------------------
// Save: an answered save restarts the hold-off and lights the green lamp; an
// unanswered one leaves the configuration sent but not saved (yellow).

TEST_F(SettingsTransferTest, SaveLightsGreenWhenAnsweredAndYellowWhenNot) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        startDevice(deviceWith("1.07", 1, 1));
        connectAndPassHoldoff();
        ASSERT_NO_FATAL_FAILURE(type(IDC_PRESS_DURATION, "30"));
        pollOnce();
        ASSERT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_RED_SMALL);
        if (!answered) {
            device().silence("!save");
        }

        clickOn(IDC_SAVE_SETTINGS);

        const Commands commands = sent();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), "!save");
        EXPECT_EQ(appState.settingsSaved, answered);
        EXPECT_EQ(appState.pollHoldoff, 2);
        EXPECT_EQ(device().state().dropNr, 30);
        tick(2);
        pollOnce();
        EXPECT_TRUE(enabled(IDC_START));
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_GREY_SMALL);
        EXPECT_EQ(view().picture(IDC_LED_UNSAVED),
                  answered ? BitmapId::IDB_LED_GREY_SMALL : BitmapId::IDB_LED_YELLOW_SMALL);
        EXPECT_EQ(view().picture(IDC_LED_SAVED),
                  answered ? BitmapId::IDB_LED_GREEN_SMALL : BitmapId::IDB_LED_GREY_SMALL);
    }
}

// ---------------------------------------------------------------------------
// Validation: every value is checked before anything is written, so a
// rejected configuration never reaches the device, not even in part.

TEST_F(SettingsTransferTest, RejectedValueIsReportedAndNothingReachesTheDevice) {
    const struct {
        const char* name;
        int operatingMode;
        int dropMode;
        const char* deviceTimeBase; // nullptr: the device's own 1.0
        bool timeBase100ms;
        Edits edits;
        std::optional<TextId> message;
    } cases[] = {
        {"no drops", 0, 0, nullptr, false, {{IDC_DROP_COUNT, "0"}}, TXT_ERR_DROPS_PER_PRESS},
        // The drops field has no refill: left empty, it must not send the value
        // last parsed from it.
        {"drops field empty",
         0,
         0,
         nullptr,
         false,
         {{IDC_DROP_COUNT, ""}},
         TXT_ERR_DROPS_PER_PRESS},
        {"press duration above range",
         1,
         1,
         nullptr,
         false,
         {{IDC_PRESS_DURATION, "6001"}},
         TXT_ERR_DURATION_PER_PRESS},
        {"manual lead time above range",
         1,
         1,
         nullptr,
         false,
         {{IDC_MANUAL_LEAD_TIME, "601"}},
         TXT_ERR_LEAD_TIME},
        {"interval lead time above range",
         1,
         2,
         nullptr,
         false,
         {{IDC_INTERVAL_LEAD_TIME, "601"}},
         TXT_ERR_LEAD_TIME},
        {"no dispensing per interval",
         1,
         2,
         nullptr,
         false,
         {{IDC_INTERVAL_DISPENSE, "0"}},
         TXT_ERR_DURATION_PER_INTERVAL},
        {"no idling", 1, 2, nullptr, false, {{IDC_IDLE_TIME, "0"}}, TXT_ERR_IDLING_TIME},
        {"interval too long at 1 s",
         1,
         2,
         nullptr,
         false,
         {{IDC_INTERVAL_LEAD_TIME, "600"}, {IDC_INTERVAL_DISPENSE, "5000"}, {IDC_IDLE_TIME, "401"}},
         TXT_ERR_INTERVAL_1S},
        {"interval too long at 0.1 s",
         1,
         2,
         nullptr,
         true,
         {{IDC_INTERVAL_LEAD_TIME, "600"}, {IDC_INTERVAL_DISPENSE, "5000"}, {IDC_IDLE_TIME, "401"}},
         TXT_ERR_INTERVAL_100MS},
        // A time base the window does not know has no message: the transfer
        // stops silently.
        {"interval too long at an unknown time base",
         1,
         2,
         "0.5",
         false,
         {{IDC_INTERVAL_LEAD_TIME, "600"}, {IDC_INTERVAL_DISPENSE, "5000"}, {IDC_IDLE_TIME, "401"}},
         std::nullopt},
    };
    for (const int language : {kEnglish, kGerman}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == kEnglish ? ", English" : ", German"));
            startDevice(deviceWith("1.07", c.operatingMode, c.dropMode), language);
            ASSERT_TRUE(device().setValue("dropctr", "42"));
            if (c.deviceTimeBase) {
                ASSERT_TRUE(device().setValue("timebase", c.deviceTimeBase));
            }
            connectAndPassHoldoff();
            ASSERT_NO_FATAL_FAILURE(edit(c.edits));
            if (c.timeBase100ms) {
                clickOn(IDC_TIMEBASE_100MS);
            }
            // A run's baseline that a completed transfer would replace.
            appState.counterAtStart = 7;
            const DeviceSettings deviceBefore = deviceSettings;
            const std::string counterTimeBefore = textOf(IDC_COUNTER_TIME);

            clickOn(IDC_SEND_SETTINGS);

            EXPECT_TRUE(device().waitForIdle());
            EXPECT_EQ(device().received(), "");
            if (c.message) {
                ASSERT_EQ(messageBoxes.boxes().size(), 1u);
                const MessageBoxRecorder::Box& box = messageBoxes.boxes()[0];
                EXPECT_EQ(box.title, textIn(language, TXT_INVALID_CONFIGURATION));
                EXPECT_EQ(box.text, textIn(language, *c.message));
                EXPECT_EQ(box.icon, QMessageBox::Critical);
                EXPECT_EQ(box.owner, &window());
            } else {
                EXPECT_TRUE(messageBoxes.boxes().empty());
            }
            messageBoxes.clear();
            EXPECT_TRUE(sameSettings(deviceSettings, deviceBefore));
            EXPECT_EQ(appState.dropCounter, 42);
            EXPECT_EQ(appState.counterAtStart, 7);
            EXPECT_EQ(device().state().counter, 42);
            EXPECT_EQ(textOf(IDC_COUNTER_TIME), counterTimeBefore);
            EXPECT_FALSE(appState.settingsSaved);
            EXPECT_EQ(appState.pollHoldoff, 2);
            // Send and Save come back with the hold-off, to correct the value.
            tick(2);
            EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
            EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
        }
    }
}

// The values read before the failing check stay in the edit copy; the
// failing value itself too, so the change indicator keeps showing it unsent.
TEST_F(SettingsTransferTest, StoppedTransferKeepsTheValuesReadUpToTheFailingOne) {
    startDevice(deviceWith("1.07", 1, 2));
    connectAndPassHoldoff();
    ASSERT_NO_FATAL_FAILURE(
        edit({{IDC_INTERVAL_LEAD_TIME, "7"}, {IDC_INTERVAL_DISPENSE, "9"}, {IDC_IDLE_TIME, "0"}}));

    clickOn(IDC_SEND_SETTINGS);

    ASSERT_EQ(messageBoxes.boxes().size(), 1u);
    EXPECT_EQ(editSettings.leadTime, 7u);
    EXPECT_EQ(editSettings.intervalDispense, 9u);
    EXPECT_EQ(appState.idleTime, 0);
    EXPECT_EQ(deviceSettings.leadTime, 2u);
    EXPECT_EQ(deviceSettings.intervalDispense, 5u);
    tick(2);
    pollOnce();
    EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_RED_SMALL);
    EXPECT_FALSE(enabled(IDC_START));
}

} // namespace
