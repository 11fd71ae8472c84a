#include "settings/SettingsModel.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"
#include "window/TextTable.h"

#include <QComboBox>
#include <QTest>

#include <algorithm>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Edits = std::vector<std::pair<ControlId, std::string>>;
using Commands = std::vector<std::string>;
// Values changed at the device before connecting: keyword, value.
using DeviceValues = std::vector<std::pair<std::string, std::string>>;

constexpr BitmapId kGrey = BitmapId::IDB_LED_GREY_SMALL;
constexpr BitmapId kRed = BitmapId::IDB_LED_RED_SMALL;
constexpr BitmapId kYellow = BitmapId::IDB_LED_YELLOW_SMALL;
constexpr BitmapId kGreen = BitmapId::IDB_LED_GREEN_SMALL;

struct Lamps {
    BitmapId unsent;
    BitmapId unsaved;
    BitmapId saved;
    bool operator==(const Lamps&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Lamps& lamps) {
    return out << static_cast<int>(lamps.unsent) << "/" << static_cast<int>(lamps.unsaved) << "/"
               << static_cast<int>(lamps.saved);
}

Commands joined(Commands head, const Commands& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Time bases compare bit for bit, so that a NaN kept is the same.
bool sameSettings(const DeviceSettings& a, const DeviceSettings& b) {
    return a.dropNr == b.dropNr && a.dropMode == b.dropMode && a.interval == b.interval &&
           a.intervalDispense == b.intervalDispense && a.leadTime == b.leadTime &&
           a.operatingMode == b.operatingMode && a.initSystem == b.initSystem &&
           a.initTime == b.initTime && a.keyMode == b.keyMode &&
           std::memcmp(&a.timeBase, &b.timeBase, sizeof a.timeBase) == 0;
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
    // What a transfer wrote, without the read-back of the whole
    // configuration that follows it (which is checked to be there, in the
    // order a connect asks it). A rejected transfer writes nothing and reads
    // nothing back.
    Commands sent() {
        EXPECT_TRUE(device().waitForIdle());
        Commands commands = device().commands();
        if (commands.empty()) {
            return commands;
        }
        const Commands readBack = readBackQueries();
        const bool readBackFollows =
            commands.size() >= readBack.size() &&
            std::equal(readBack.begin(), readBack.end(), commands.end() - readBack.size());
        EXPECT_TRUE(readBackFollows) << "no read-back after the transfer";
        if (readBackFollows) {
            commands.resize(commands.size() - readBack.size());
        }
        return commands;
    }
    Commands readBackQueries() {
        Commands queries = {"?version", "?operatingmode", "?dropmode"};
        if (device().state().dropMode == 2) {
            queries.push_back("?intervalstate");
        }
        queries.insert(queries.end(),
                       {"?dropnr", "?leadtime", "?interval", "?timebase", "?initsystem"});
        if (context().deviceFacts.firmwareVersion > 1.06) {
            queries.push_back("?keymode");
        }
        queries.insert(queries.end(), {"?inittime", "?dropctr"});
        return queries;
    }
    Lamps lamps() const {
        return {view().picture(IDC_LED_UNSENT), view().picture(IDC_LED_UNSAVED),
                view().picture(IDC_LED_SAVED)};
    }
    // The operator closes the message box and goes back to the window.
    void backFromMessageBox() {
        messageBoxes.clear();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    void setDeviceValues(const DeviceValues& values) {
        for (const auto& [keyword, value] : values) {
            ASSERT_TRUE(device().setValue(keyword, value)) << keyword;
        }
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
        EXPECT_EQ(context().deviceFacts.dropCounter, 0);
        EXPECT_EQ(context().appState.counterAtStart, 0);
        EXPECT_EQ(context().appState.pollHoldoff, 2);
        EXPECT_EQ(context().appState.settingsSaved, c.save);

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
// duration).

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
        EXPECT_EQ(context().deviceSettings.leadTime, context().editSettings.leadTime);
        EXPECT_EQ(context().deviceSettings.interval, context().editSettings.interval);
        EXPECT_EQ(context().deviceSettings.intervalDispense,
                  context().editSettings.intervalDispense);
        EXPECT_EQ(context().deviceSettings.dropMode, DropMode::Interval);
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
        EXPECT_EQ(context().appState.settingsSaved, answered);
        EXPECT_EQ(context().appState.pollHoldoff, 2);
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
    // Neither order of lead time and interval fits a device whose interval is
    // already too short (lead time 10, interval 5 with dispensing 5) for the
    // new values 1, 3 and 2.
    const DeviceValues intervalTooShort = {{"leadtime", "10"}, {"interval", "5 5"}};
    const Edits shortInterval = {
        {IDC_INTERVAL_LEAD_TIME, "1"}, {IDC_INTERVAL_DISPENSE, "3"}, {IDC_IDLE_TIME, "2"}};
    const Edits longInterval = {
        {IDC_INTERVAL_LEAD_TIME, "600"}, {IDC_INTERVAL_DISPENSE, "5000"}, {IDC_IDLE_TIME, "401"}};
    const Edits fittingInterval = {
        {IDC_INTERVAL_LEAD_TIME, "3"}, {IDC_INTERVAL_DISPENSE, "4"}, {IDC_IDLE_TIME, "10"}};
    // A time base whose reply fits the read-back's 63 characters while its
    // command, 51 digits and six decimals, does not fit 64 bytes.
    const DeviceValues hugeTimeBase = {{"timebase", "1e50"}};
    const struct {
        const char* name;
        int operatingMode;
        int dropMode;
        DeviceValues deviceValues;
        bool timeBase100ms;
        Edits edits;
        TextId message;
    } cases[] = {
        {"no drops", 0, 0, {}, false, {{IDC_DROP_COUNT, "0"}}, TXT_ERR_DROPS_PER_PRESS},
        // The drops field has no refill: left empty, it must not send the value
        // last parsed from it.
        {"drops field empty", 0, 0, {}, false, {{IDC_DROP_COUNT, ""}}, TXT_ERR_DROPS_PER_PRESS},
        {"press duration above range",
         1,
         1,
         {},
         false,
         {{IDC_PRESS_DURATION, "6001"}},
         TXT_ERR_DURATION_PER_PRESS},
        {"manual lead time above range",
         1,
         1,
         {},
         false,
         {{IDC_MANUAL_LEAD_TIME, "601"}},
         TXT_ERR_LEAD_TIME},
        {"interval lead time above range",
         1,
         2,
         {},
         false,
         {{IDC_INTERVAL_LEAD_TIME, "601"}},
         TXT_ERR_LEAD_TIME},
        {"no dispensing per interval",
         1,
         2,
         {},
         false,
         {{IDC_INTERVAL_DISPENSE, "0"}},
         TXT_ERR_DURATION_PER_INTERVAL},
        {"no idling", 1, 2, {}, false, {{IDC_IDLE_TIME, "0"}}, TXT_ERR_IDLING_TIME},
        {"interval too long at 1 s", 1, 2, {}, false, longInterval, TXT_ERR_INTERVAL_1S},
        {"interval too long at 0.1 s", 1, 2, {}, true, longInterval, TXT_ERR_INTERVAL_100MS},
        // A time base the window does not know: the range is told in units.
        {"interval too long at an unknown time base",
         1,
         2,
         {{"timebase", "0.5"}},
         false,
         longInterval,
         TXT_ERR_INTERVAL_UNITS},
        {"no order of lead time and interval fits", 1, 2, intervalTooShort, false, shortInterval,
         TXT_ERR_INTERVAL_ORDER},
        // A time base of 0 or NaN makes both order tests false.
        {"time base 0", 1, 2, {{"timebase", "0"}}, false, fittingInterval, TXT_ERR_INTERVAL_ORDER},
        {"time base nan",
         1,
         2,
         {{"timebase", "nan"}},
         false,
         fittingInterval,
         TXT_ERR_INTERVAL_ORDER},
        {"time base too long for its command, manual",
         1,
         1,
         hugeTimeBase,
         false,
         {{IDC_PRESS_DURATION, "25"}},
         TXT_ERR_TIME_BASE},
        {"time base too long for its command, interval", 1, 2, hugeTimeBase, false, fittingInterval,
         TXT_ERR_TIME_BASE},
    };
    for (const int language : {kEnglish, kGerman}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == kEnglish ? ", English" : ", German"));
            startDevice(deviceWith("1.07", c.operatingMode, c.dropMode), language);
            ASSERT_TRUE(device().setValue("dropctr", "42"));
            ASSERT_NO_FATAL_FAILURE(setDeviceValues(c.deviceValues));
            connectAndPassHoldoff();
            ASSERT_NO_FATAL_FAILURE(edit(c.edits));
            if (c.timeBase100ms) {
                clickOn(IDC_TIMEBASE_100MS);
            }
            pollOnce();
            device().clearReceived();
            const Lamps lampsBefore = lamps();
            const bool startBefore = enabled(IDC_START);
            // A run's baseline that a completed transfer would replace.
            context().appState.counterAtStart = 7;
            const DeviceSettings deviceBefore = context().deviceSettings;
            const std::string counterTimeBefore = textOf(IDC_COUNTER_TIME);

            clickOn(IDC_SEND_SETTINGS);

            EXPECT_TRUE(device().waitForIdle());
            EXPECT_EQ(device().received(), "");
            ASSERT_EQ(messageBoxes.boxes().size(), 1u);
            const MessageBoxRecorder::Box& box = messageBoxes.boxes()[0];
            EXPECT_EQ(box.title, textIn(language, TXT_INVALID_CONFIGURATION));
            EXPECT_EQ(box.text, textIn(language, c.message));
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.owner, &window());
            ASSERT_NO_FATAL_FAILURE(backFromMessageBox());
            EXPECT_TRUE(sameSettings(context().deviceSettings, deviceBefore));
            EXPECT_EQ(context().deviceFacts.dropCounter, 42);
            EXPECT_EQ(context().appState.counterAtStart, 7);
            EXPECT_EQ(device().state().counter, 42);
            EXPECT_EQ(textOf(IDC_COUNTER_TIME), counterTimeBefore);
            // Nothing was sent, so nothing about the lamps changes.
            EXPECT_TRUE(context().appState.settingsSaved);
            EXPECT_FALSE(context().appState.changedSinceSave);
            EXPECT_EQ(context().appState.pollHoldoff, 2);
            // Send and Save come back with the hold-off, to correct the value.
            tick(2);
            EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
            EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
            pollOnce();
            EXPECT_EQ(lamps(), lampsBefore);
            EXPECT_EQ(enabled(IDC_START), startBefore);
        }
    }
}

// A configuration that the device would have refused in every order is not
// recorded as sent: the lamps keep showing it unsent until the operator
// lengthens the idling time, after which it goes out in the fitting order.
TEST_F(SettingsTransferTest, IntervalThatFitsNoOrderStaysUnsentUntilCorrected) {
    startDevice(deviceWith("1.07", 1, 2));
    ASSERT_TRUE(device().setValue("leadtime", "10"));
    ASSERT_TRUE(device().setValue("interval", "5 5"));
    connectAndPassHoldoff();
    ASSERT_NO_FATAL_FAILURE(
        edit({{IDC_INTERVAL_LEAD_TIME, "1"}, {IDC_INTERVAL_DISPENSE, "3"}, {IDC_IDLE_TIME, "2"}}));

    // Within the same tick, so no poll has shown the edits as unsent yet.
    clickOn(IDC_SEND_SETTINGS);

    EXPECT_EQ(sent(), Commands{});
    ASSERT_EQ(messageBoxes.boxes().size(), 1u);
    EXPECT_EQ(messageBoxes.boxes()[0].text, textIn(kEnglish, TXT_ERR_INTERVAL_ORDER));
    EXPECT_EQ(context().deviceSettings.leadTime, 10u);
    EXPECT_EQ(context().deviceSettings.interval, 5u);
    EXPECT_EQ(context().deviceSettings.intervalDispense, 5u);
    tick(2);
    EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
    EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
    pollOnce();
    EXPECT_EQ(lamps(), (Lamps{kRed, kGrey, kGrey}));
    EXPECT_FALSE(enabled(IDC_START));
    const sim::State held = device().state();
    EXPECT_EQ(held.leadTime, 10);
    EXPECT_EQ(held.interval, 5);

    // 1 + 3 + 10 = 14 is longer than the device's lead time 10 plus the new
    // dispensing duration 3: the interval goes first.
    ASSERT_NO_FATAL_FAILURE(backFromMessageBox());
    ASSERT_NO_FATAL_FAILURE(type(IDC_IDLE_TIME, "10"));
    device().clearReceived();
    clickOn(IDC_SEND_SETTINGS);

    EXPECT_EQ(sent(), (Commands{"!operatingmode 1", "!initsystem 0", "!keymode 1", "!dropmode 2",
                                "!timebase 1.000000", "!interval 14 3", "!leadtime 1", "!dropctr 0",
                                "?dropctr"}));
    EXPECT_TRUE(messageBoxes.boxes().empty());
    EXPECT_EQ(device().state().leadTime, 1);
    EXPECT_EQ(device().state().interval, 14);
    tick(2);
    pollOnce();
    EXPECT_EQ(lamps(), (Lamps{kGrey, kYellow, kGrey}));
    EXPECT_TRUE(enabled(IDC_START));
}

// A rejected transfer leaves the saved state alone: with the old value back
// in the field the lamps return to green, not to "sent, not saved".
TEST_F(SettingsTransferTest, RejectedTransferChangesNoLampState) {
    for (const ControlId button : {IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS}) {
        SCOPED_TRACE(button);
        startDevice(deviceWith("1.07", 1, 1));
        ASSERT_TRUE(device().setValue("dropnr", "10"));
        connectAndPassHoldoff();
        ASSERT_NO_FATAL_FAILURE(type(IDC_PRESS_DURATION, "6001"));
        pollOnce();
        ASSERT_EQ(lamps(), (Lamps{kRed, kGrey, kGrey}));
        device().clearReceived();

        clickOn(button);

        EXPECT_EQ(sent(), Commands{});
        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        ASSERT_NO_FATAL_FAILURE(backFromMessageBox());
        tick(2);
        ASSERT_NO_FATAL_FAILURE(type(IDC_PRESS_DURATION, "10"));
        pollOnce();
        EXPECT_EQ(lamps(), (Lamps{kGrey, kGrey, kGreen}));
        EXPECT_TRUE(enabled(IDC_START));
        EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
        EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
    }
}

// An edit sent before any poll has shown it (the bottom lamp still green)
// leaves the device's working configuration unlike its saved one: green
// returns only with an answered save, and a Send that changes nothing keeps it.
TEST_F(SettingsTransferTest, GreenAfterATransferOnlyWhenTheDeviceSavedIt) {
    const struct {
        const char* name;
        const char* pressDuration;
        ControlId button;
        bool saveAnswered;
        Lamps after;
    } cases[] = {
        {"edit, Send", "33", IDC_SEND_SETTINGS, true, {kGrey, kYellow, kGrey}},
        {"edit, Save", "33", IDC_SAVE_SETTINGS, true, {kGrey, kGrey, kGreen}},
        {"edit, Save unanswered", "33", IDC_SAVE_SETTINGS, false, {kGrey, kYellow, kGrey}},
        {"no edit, Send", "10", IDC_SEND_SETTINGS, true, {kGrey, kGrey, kGreen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(deviceWith("1.07", 1, 1));
        ASSERT_TRUE(device().setValue("dropnr", "10"));
        connectAndPassHoldoff();
        ASSERT_EQ(lamps(), (Lamps{kGrey, kGrey, kGreen}));
        if (!c.saveAnswered) {
            device().silence("!save");
        }
        ASSERT_NO_FATAL_FAILURE(type(IDC_PRESS_DURATION, c.pressDuration));

        clickOn(c.button);

        Commands expected = {"!operatingmode 1",
                             "!initsystem 0",
                             "!keymode 1",
                             "!dropmode 1",
                             std::string("!dropnr ") + c.pressDuration,
                             "!timebase 1.000000",
                             "!leadtime 2",
                             "!dropctr 0",
                             "?dropctr"};
        if (c.button == IDC_SAVE_SETTINGS) {
            expected.push_back("!save");
        }
        EXPECT_EQ(sent(), expected);
        tick(2);
        EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
        EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
        pollOnce();
        EXPECT_TRUE(enabled(IDC_START));
        EXPECT_EQ(lamps(), c.after);
        const sim::State held = device().state();
        EXPECT_EQ(held.dropNr, std::stoi(c.pressDuration));
        if (c.saveAnswered) {
            // Green exactly when the device's saved configuration is its working one.
            EXPECT_EQ(c.after.saved == kGreen,
                      held.saved == static_cast<const sim::DeviceConfig&>(held));
        }
    }
}

// A time base read from the device that does not fit its command is never
// sent cut; once the operator chooses a time basis, the transfer goes out.
TEST_F(SettingsTransferTest, TimeBaseTooLongForItsCommandIsSentOnlyOnceChosen) {
    startDevice(deviceWith("1.07", 1, 1), kGerman);
    ASSERT_TRUE(device().setValue("timebase", "1e50"));
    connectAndPassHoldoff();

    clickOn(IDC_SAVE_SETTINGS);

    EXPECT_EQ(sent(), Commands{});
    ASSERT_EQ(messageBoxes.boxes().size(), 1u);
    EXPECT_EQ(messageBoxes.boxes()[0].text,
              "Fehlerhafte Parameterkonfiguration!\n\nBitte \xC3\xBC"
              "berpr\xC3\xBC"
              "fen Sie den folgenden eingegebenen Wert:\n\n- Zeitbasis  (1.0 s oder 0.1 s)");
    EXPECT_EQ(device().state().timeBase, 1e50);
    tick(2);
    ASSERT_TRUE(enabled(IDC_SAVE_SETTINGS));
    ASSERT_NO_FATAL_FAILURE(backFromMessageBox());

    clickOn(IDC_TIMEBASE_100MS);
    clickOn(IDC_SAVE_SETTINGS);

    EXPECT_EQ(sent(), (Commands{"!operatingmode 1", "!initsystem 0", "!keymode 1", "!dropmode 1",
                                "!dropnr 10", "!timebase 0.100000", "!leadtime 2", "!dropctr 0",
                                "?dropctr", "!save"}));
    EXPECT_TRUE(messageBoxes.boxes().empty());
    EXPECT_EQ(device().state().timeBase, 0.1);
    tick(2);
    pollOnce();
    EXPECT_EQ(lamps(), (Lamps{kGrey, kGrey, kGreen}));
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
    EXPECT_EQ(context().editSettings.leadTime, 7u);
    EXPECT_EQ(context().editSettings.intervalDispense, 9u);
    EXPECT_EQ(context().editSettings.idleTime, 0);
    EXPECT_EQ(context().deviceSettings.leadTime, 2u);
    EXPECT_EQ(context().deviceSettings.intervalDispense, 5u);
    tick(2);
    pollOnce();
    EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_RED_SMALL);
    EXPECT_FALSE(enabled(IDC_START));
}

} // namespace

// ---------------------------------------------------------------------------
// After Send or Save the window reads the device back: a setting the device
// did not take is told in a message box, the window keeps showing what was
// typed, and the lamps show it unsent (red) instead of sent or saved.

TEST_F(SettingsTransferTest, SettingTheDeviceDidNotTakeIsToldAndStaysUnsent) {
    const struct {
        const char* name;
        int language;
        ControlId button;
        const char* title;
        const char* text;
    } cases[] = {
        {"save, English", kEnglish, IDC_SAVE_SETTINGS, "Error",
         "The device did not take every setting!\n\n- Lead time: sent 7, the device holds 2\n\n"
         "The window shows the values entered; the red lamp stays on until the device holds "
         "them."},
        {"send, German", kGerman, IDC_SEND_SETTINGS, "Fehler",
         "Das Ger\xC3\xA4t hat nicht jede Einstellung \xC3\xBC"
         "bernommen!\n\n- Vorlaufzeit: gesendet 7, das Ger\xC3\xA4t h\xC3\xA4lt 2\n\nDas "
         "Fenster zeigt die eingegebenen Werte; die rote Lampe bleibt an, bis das Ger\xC3\xA4t "
         "sie h\xC3\xA4lt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(deviceWith("1.07", 1, 1), c.language);
        device().ignore("!leadtime");
        connectAndPassHoldoff();
        ASSERT_NO_FATAL_FAILURE(type(IDC_MANUAL_LEAD_TIME, "7"));
        ASSERT_NO_FATAL_FAILURE(type(IDC_PRESS_DURATION, "30"));

        clickOn(c.button);

        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        EXPECT_EQ(messageBoxes.boxes()[0].title, c.title);
        EXPECT_EQ(messageBoxes.boxes()[0].text, c.text);
        EXPECT_EQ(messageBoxes.boxes()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(device().state().leadTime, 2);
        EXPECT_EQ(device().state().dropNr, 30);
        EXPECT_EQ(context().deviceSettings.leadTime, 2u);
        EXPECT_EQ(context().deviceSettings.dropNr, 30u);
        EXPECT_EQ(textOf(IDC_MANUAL_LEAD_TIME), "7");
        ASSERT_NO_FATAL_FAILURE(backFromMessageBox());
        tick(2);
        pollOnce();
        EXPECT_EQ(lamps(), (Lamps{kRed, kGrey, kGrey}));
        EXPECT_FALSE(enabled(IDC_START));
        EXPECT_EQ(textOf(IDC_MANUAL_LEAD_TIME), "7");
    }
}
