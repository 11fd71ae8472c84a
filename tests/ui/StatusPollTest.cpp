#include "serial/SerialLink.h"
#include "settings/SettingsModel.h"
#include "uisupport/DeviceWindowFixture.h"

#include <QAbstractButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using StatusPollTest = DeviceWindowFixture;

// The bytes of one poll cycle: the lone terminator, then the queries.
std::string cycleBytes(bool withIntervalState) {
    std::string bytes = "\r\r?status\r\r?dropctr\r\r?operatingmode\r\r?dropmode\r";
    if (withIntervalState) {
        bytes += "\r?intervalstate\r";
    }
    return bytes + "\r?err\r\r?dropnr\r";
}

sim::Options inDropMode(int dropMode, double speed = 1.0) {
    sim::Options options;
    options.operatingMode = dropMode == 0 ? 0 : 1;
    options.dropMode = dropMode;
    options.speed = speed;
    return options;
}

const ControlId kIntervalRunLock[] = {
    IDC_SEND_SETTINGS,  IDC_SAVE_SETTINGS,      IDC_DISPENSE_MODE, IDC_TIMEBASE_1S,
    IDC_TIMEBASE_100MS, IDC_INTERVAL_LEAD_TIME, IDC_IDLE_TIME,     IDC_INTERVAL_DISPENSE};

TEST_F(StatusPollTest, FirstCycleRunsOnTheFourthTickAfterConnecting) {
    startDevice();
    connectDevice();
    // Disabled here to see that the end of this first hold-off leaves them alone.
    view().enable(IDC_SEND_SETTINGS, false);
    view().enable(IDC_SAVE_SETTINGS, false);

    tickOtherTimer();
    EXPECT_EQ(context().appState.pollHoldoff, 3);
    tick(3);
    EXPECT_TRUE(device().received().empty());
    EXPECT_EQ(context().appState.pollHoldoff, 0);
    EXPECT_FALSE(context().appState.firstHoldoff);
    EXPECT_FALSE(enabled(IDC_SEND_SETTINGS));
    EXPECT_FALSE(enabled(IDC_SAVE_SETTINGS));
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connected!");
    // Another timer's tick polls nothing, after the hold-off as during it.
    tickOtherTimer();
    EXPECT_TRUE(device().received().empty());

    pollOnce();
    EXPECT_EQ(device().received(), cycleBytes(false));
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "OK");
}

TEST_F(StatusPollTest, CycleAsksForTheIntervalStateOnlyInIntervalMode) {
    for (const int dropMode : {0, 1, 2}) {
        SCOPED_TRACE(dropMode);
        startDevice(inDropMode(dropMode));
        connectAndPassHoldoff();
        ASSERT_TRUE(device().setValue("dropctr", "42"));

        pollOnce();

        EXPECT_EQ(device().received(), cycleBytes(dropMode == 2));
        EXPECT_EQ(textOf(IDC_COUNTER), "42");
        EXPECT_EQ(textOf(IDC_COUNTER_TIME), dropMode == 0 ? "Drops" : "x 1.0 s = 42.0 s");
        // Nothing differs from the device, so the indicator enables Start.
        EXPECT_TRUE(enabled(IDC_START));
    }
}

TEST_F(StatusPollTest, HoldoffAfterSendingReenablesSendAndSaveOnItsSecondTick) {
    startDevice();
    connectAndPassHoldoff();
    pollOnce();

    window().OnSendSettings();
    ASSERT_TRUE(device().waitForIdle());
    device().clearReceived();
    ASSERT_EQ(context().appState.pollHoldoff, 2);
    ASSERT_FALSE(enabled(IDC_SEND_SETTINGS));

    tick();
    EXPECT_FALSE(enabled(IDC_SEND_SETTINGS));
    tick();
    EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
    EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
    EXPECT_TRUE(device().received().empty());
    pollOnce();
    EXPECT_EQ(device().received(), cycleBytes(false));
}

// The transfer's own hold-off replaces the one that follows the connect, and
// its end gives Send and Save back as after any other transfer.
TEST_F(StatusPollTest, SendingDuringTheFirstHoldoffGivesSendAndSaveBackWithItsOwnHoldoff) {
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "Save" : "Send");
        startDevice();
        connectDevice();
        tick();

        if (save) {
            window().OnSaveSettings();
        } else {
            window().OnSendSettings();
        }
        ASSERT_TRUE(device().waitForIdle());
        device().clearReceived();
        ASSERT_FALSE(enabled(IDC_SEND_SETTINGS));
        ASSERT_FALSE(enabled(IDC_SAVE_SETTINGS));
        tick();
        EXPECT_FALSE(enabled(IDC_SEND_SETTINGS));
        tick();

        EXPECT_FALSE(context().appState.firstHoldoff);
        EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
        EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
        EXPECT_TRUE(device().received().empty());
        pollOnce();
        EXPECT_EQ(device().received(), cycleBytes(false));
        EXPECT_TRUE(enabled(IDC_SEND_SETTINGS));
        EXPECT_TRUE(enabled(IDC_SAVE_SETTINGS));
        EXPECT_TRUE(enabled(IDC_START));
    }
}

TEST_F(StatusPollTest, ErrorCodeIsShownInTheWindowsLanguageWhenItChanges) {
    const struct {
        int language;
        int code;
        const char* status;
    } cases[] = {
        {kEnglish, 0, "OK"},
        {kEnglish, 20, "Error E20 (Drop sensor is overdriven)"},
        {kEnglish, 21, "Error E21 (No drop sensor connected)"},
        {kEnglish, 7, "Error E7"},
        {kEnglish, -3, "Error E-3"},
        {kGerman, 0, "OK"},
        {kGerman, 20, "Error E20 (Tropfsensor ist übersteuert)"},
        {kGerman, 21, "Error E21 (Kein Tropfsensor angeschlossen)"},
        {kGerman, 35, "Error E35"},
    };
    int language = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        if (c.language != language) {
            language = c.language;
            startDevice({}, language);
            connectAndPassHoldoff();
        }
        device().setError(c.code);
        pollOnce();
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), c.status);
        EXPECT_EQ(context().appState.shownError, c.code);

        // The same code again leaves the status text alone.
        view().setText(IDC_STATUS_TEXT, "unchanged");
        pollOnce();
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "unchanged");
    }
}

// The window's "nothing shown yet" markers (100 at start, 99 after a
// disconnect) are codes a device may report; the first cycle after a connect
// still shows them.
TEST_F(StatusPollTest, FirstCycleShowsAnErrorCodeEqualToTheNothingShownMarker) {
    sim::Options options;
    options.error = 100;
    startDevice(options);
    connectAndPassHoldoff();
    pollOnce();
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Error E100");

    window().OnDisconnect();
    device().setError(99);
    connectAndPassHoldoff();
    pollOnce();
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Error E99");
}

TEST_F(StatusPollTest, DropModeChangedAtTheDeviceSwitchesTheLayout) {
    const struct {
        int from;
        const char* to;
        const char* counterLabel;
        int dispenseModeItem;
        bool manualEnabled;
        bool intervalEnabled;
        bool uprightEnabled;
        BitmapId intervalLamp;
    } cases[] = {
        {2, "1", "Dispensing duration", 0, true, false, false, BitmapId::IDB_LED_GREY},
        {1, "2", "Dispensing duration", 1, false, true, false, BitmapId::IDB_LED_GREEN},
        // Upright layout: the manual panel goes with the inverse mode.
        {1, "0", "Counter", 0, false, false, true, BitmapId::IDB_LED_GREY},
        // A mode the window does not know is taken into both copies only.
        {1, "5", "Dispensing duration", 0, true, false, false, BitmapId::IDB_LED_GREY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        startDevice(inDropMode(c.from));
        connectAndPassHoldoff();
        context().appState.counterAtStart = -1;
        ASSERT_TRUE(device().setValue("dropmode", c.to));

        pollOnce();

        const DropMode to{std::stoi(c.to)};
        EXPECT_EQ(context().deviceSettings.dropMode, to);
        EXPECT_EQ(context().editSettings.dropMode, to);
        EXPECT_EQ(textOf(IDC_COUNTER_LABEL), c.counterLabel);
        EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), c.dispenseModeItem);
        EXPECT_EQ(enabled(IDC_MANUAL_GROUP), c.manualEnabled);
        EXPECT_EQ(enabled(IDC_PRESS_DURATION), c.manualEnabled);
        EXPECT_EQ(enabled(IDC_INTERVAL_GROUP), c.intervalEnabled);
        EXPECT_EQ(enabled(IDC_IDLE_TIME), c.intervalEnabled);
        EXPECT_EQ(enabled(IDC_DROP_COUNT), c.uprightEnabled);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), c.intervalLamp);
        EXPECT_EQ(context().appState.counterAtStart, deviceNumber(to) <= 2 ? 0 : -1);
        EXPECT_FALSE(checked(IDC_START));
    }
}

// The device switches to interval mode while the window shows a manual run
// that the device still reports as going on: Start is released, while Stop and
// the settings locked by the run stay as they were.
TEST_F(StatusPollTest, DropModeChangeDuringARunReleasesStartOnly) {
    startDevice(inDropMode(1));
    connectAndPassHoldoff();
    pollOnce();
    widget<QAbstractButton>(IDC_START)->click();
    ASSERT_TRUE(device().waitForIdle());
    ASSERT_TRUE(checked(IDC_START));
    device().setReply("?status", "1");
    ASSERT_TRUE(device().setValue("dropmode", "2"));

    pollOnce();

    EXPECT_FALSE(checked(IDC_START));
    EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), 1);
    EXPECT_TRUE(enabled(IDC_INTERVAL_GROUP));
    EXPECT_TRUE(enabled(IDC_STOP));
    EXPECT_FALSE(enabled(IDC_SEND_SETTINGS));
    EXPECT_FALSE(enabled(IDC_TIMEBASE_1S));
}

TEST_F(StatusPollTest, OperatingModeChangedAtTheDeviceChangesNoControl) {
    startDevice(inDropMode(1));
    connectAndPassHoldoff();
    ASSERT_TRUE(device().setValue("operatingmode", "0"));

    pollOnce();

    EXPECT_EQ(context().deviceSettings.operatingMode, OperatingMode::Upright);
    EXPECT_EQ(context().editSettings.operatingMode, OperatingMode::Upright);
    EXPECT_EQ(view().comboSelection(IDC_DEVICE_TYPE), 1);
}

TEST_F(StatusPollTest, PendingDropNumberEditSurvivesUntilTheDeviceChangesItsValue) {
    startDevice(inDropMode(1));
    connectAndPassHoldoff();
    view().setText(IDC_PRESS_DURATION, "12");
    ASSERT_EQ(context().editSettings.dropNr, 12u);

    pollOnce();
    EXPECT_EQ(textOf(IDC_PRESS_DURATION), "12");
    EXPECT_EQ(context().editSettings.dropNr, 12u);
    EXPECT_EQ(context().deviceSettings.dropNr, 10u);
    EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_RED_SMALL);

    ASSERT_TRUE(device().setValue("dropnr", "30"));
    pollOnce();
    EXPECT_EQ(textOf(IDC_PRESS_DURATION), "30");
    EXPECT_EQ(textOf(IDC_DROP_COUNT), "30");
    EXPECT_EQ(textOf(IDC_PRESS_DURATION_CALC), "x 1.0 s = 30.0 s");
    EXPECT_EQ(context().editSettings.dropNr, 30u);
    EXPECT_EQ(context().deviceSettings.dropNr, 30u);
    EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_GREY_SMALL);
}

// Waits until the simulated device has finished the run it is doing.
void waitForRunEnd(sim::Simulator& device) {
    ASSERT_TRUE(QTest::qWaitFor([&device] { return device.state().status == 0; }, 10000));
}

TEST_F(StatusPollTest, FinishedRunEndsInTheWindowWithoutSendingAnything) {
    const struct {
        int dropMode;
        std::vector<ControlId> released;
    } cases[] = {
        {0, {IDC_DROP_COUNT, IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS}},
        {1,
         {IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS, IDC_DISPENSE_MODE, IDC_TIMEBASE_1S,
          IDC_TIMEBASE_100MS, IDC_MANUAL_LEAD_TIME, IDC_PRESS_DURATION}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropMode);
        startDevice(inDropMode(c.dropMode, 50.0));
        ASSERT_TRUE(device().setValue("dropnr", "3"));
        connectAndPassHoldoff();
        pollOnce();
        widget<QAbstractButton>(IDC_START)->click();
        ASSERT_TRUE(device().waitForIdle());
        ASSERT_TRUE(checked(IDC_START));
        for (const ControlId id : c.released) {
            ASSERT_FALSE(enabled(id)) << "control " << id;
        }
        waitForRunEnd(device());
        device().clearReceived();

        pollOnce();

        EXPECT_EQ(device().received(), cycleBytes(false));
        EXPECT_FALSE(checked(IDC_START));
        EXPECT_FALSE(enabled(IDC_STOP));
        for (const ControlId id : c.released) {
            EXPECT_TRUE(enabled(id)) << "control " << id;
        }
        EXPECT_EQ(context().deviceFacts.dropCounter, 3);
        EXPECT_EQ(context().appState.counterAtStart, 3);
    }
}

TEST_F(StatusPollTest, CounterBelowTheRunsBaselineEndsTheRunAlthoughTheDeviceRuns) {
    startDevice(inDropMode(0));
    ASSERT_TRUE(device().setValue("dropnr", "6000"));
    ASSERT_TRUE(device().setValue("dropctr", "50"));
    connectAndPassHoldoff();
    pollOnce();
    widget<QAbstractButton>(IDC_START)->click();
    ASSERT_TRUE(device().waitForIdle());
    ASSERT_EQ(context().appState.counterAtStart, 50);

    pollOnce();
    EXPECT_TRUE(checked(IDC_START));

    ASSERT_TRUE(device().setValue("dropctr", "0"));
    pollOnce();
    EXPECT_EQ(device().state().status, 1);
    EXPECT_FALSE(checked(IDC_START));
    EXPECT_FALSE(enabled(IDC_STOP));
    EXPECT_EQ(context().appState.counterAtStart, context().deviceFacts.dropCounter);
}

TEST_F(StatusPollTest, IntervalRunFollowsTheDeviceBothWays) {
    startDevice(inDropMode(2));
    connectAndPassHoldoff();
    pollOnce();
    context().appState.counterAtStart = 1234;

    ASSERT_TRUE(device().pressKey());
    pollOnce();
    EXPECT_TRUE(checked(IDC_START));
    EXPECT_TRUE(enabled(IDC_STOP));
    for (const ControlId id : kIntervalRunLock) {
        EXPECT_FALSE(enabled(id)) << "control " << id;
    }
    // Idle phases of the interval do not end the run in the window.
    device().setReply("?status", "0");
    pollOnce();
    EXPECT_TRUE(checked(IDC_START));

    ASSERT_TRUE(device().pressKey());
    pollOnce();
    EXPECT_FALSE(checked(IDC_START));
    EXPECT_FALSE(enabled(IDC_STOP));
    for (const ControlId id : kIntervalRunLock) {
        EXPECT_TRUE(enabled(id)) << "control " << id;
    }
    EXPECT_EQ(context().appState.counterAtStart, 1234);
}

TEST_F(StatusPollTest, PortLossEndsInTheDisconnectedWindowWithConnectionError) {
    enum class When { BetweenCycles, DuringHoldoff, MidCycle };
    const struct {
        const char* name;
        When when;
        std::size_t commandsSent;
    } cases[] = {
        {"between cycles", When::BetweenCycles, 0},
        {"during the hold-off", When::DuringHoldoff, 0},
        {"in the middle of a cycle", When::MidCycle, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice();
        if (c.when == When::DuringHoldoff) {
            connectDevice();
        } else {
            connectAndPassHoldoff();
        }
        if (c.when == When::MidCycle) {
            device().disappearAfter(3);
        } else {
            device().disappear();
        }
        if (c.when == When::DuringHoldoff) {
            // Between exchanges the loss reaches the channel through the event loop.
            ASSERT_TRUE(QTest::qWaitFor([this] { return context().serialLink.portLost(); }, 5000));
        }

        tick();

        EXPECT_EQ(device().commands().size(), c.commandsSent);
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connection error!");
        EXPECT_EQ(textOf(IDC_PORT_LIST), "Select port...");
        EXPECT_TRUE(enabled(IDC_PORT_LIST));
        EXPECT_FALSE(enabled(IDC_DISCONNECT));
        EXPECT_FALSE(window().isStatusTimerRunning());
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_EQ(view().picture(IDC_LED_SAVED), BitmapId::IDB_LED_GREY_SMALL);

        // A tick still on its way when the connection ended polls nothing.
        tick();
        EXPECT_FALSE(enabled(IDC_START));
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connection error!");
    }
}

// A device that stops answering while its port stays (switched off behind a
// USB adapter that remains plugged in) is a lost connection after three cycles
// in a row without one answer; one answer starts the count again.
TEST_F(StatusPollTest, DeviceSilentForThreeCyclesIsALostConnection) {
    startDevice();
    connectAndPassHoldoff();
    pollOnce();
    device().clearReceived();
    device().setFault(sim::Fault::Silent);
    ASSERT_TRUE(device().setValue("dropnr", "30"));

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        pollOnce();
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "OK");
        EXPECT_EQ(textOf(IDC_PRESS_DURATION), "10");
        EXPECT_TRUE(enabled(IDC_DISCONNECT));
        EXPECT_TRUE(context().serialLink.isOpen());
    }
    EXPECT_EQ(device().received(), cycleBytes(false) + cycleBytes(false));

    // One answered query resets the count: two more silent cycles are borne.
    device().setFault(sim::Fault::None);
    device().silence("?status");
    device().silence("?dropctr");
    device().silence("?operatingmode");
    device().silence("?dropmode");
    device().silence("?err");
    pollOnce();
    device().setFault(sim::Fault::Silent);
    pollOnce();
    pollOnce();
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "OK");
    EXPECT_TRUE(context().serialLink.isOpen());

    pollOnce();
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connection error!");
    EXPECT_NE(toolTipOf(IDC_STATUS_TEXT).find("stopped answering"), std::string::npos);
    EXPECT_TRUE(enabled(IDC_PORT_LIST));
    EXPECT_FALSE(enabled(IDC_DISCONNECT));
    EXPECT_FALSE(enabled(IDC_START));
    EXPECT_FALSE(window().isStatusTimerRunning());
    EXPECT_FALSE(context().serialLink.isOpen());
    EXPECT_EQ(view().picture(IDC_LED_SAVED), BitmapId::IDB_LED_GREY_SMALL);

    // Once the device answers again the operator reconnects as usual.
    device().setFault(sim::Fault::None);
    for (const char* query : {"?status", "?dropctr", "?operatingmode", "?dropmode", "?err"}) {
        device().restoreReply(query);
    }
    selectPort("COM9");
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connected!");
    EXPECT_EQ(textOf(IDC_PRESS_DURATION), "30");
    EXPECT_TRUE(toolTipOf(IDC_STATUS_TEXT).empty());
}

// Where the tool was designed a tick comes only once no input waits; in Qt an
// overdue tick would run the next cycle ahead of the clicks that came during a
// long one (a silent device blocks for the whole wait). After such a cycle the
// next tick is a full period away, so waiting input goes first.
TEST_F(StatusPollTest, NoTickRunsRightAfterACycleLongerThanThePeriod) {
    startDevice();
    connectAndPassHoldoff();
    device().setFault(sim::Fault::Silent);
    device().clearReceived();

    letRealTickThrough();
    ASSERT_FALSE(device().received().empty());
    const int ticksBefore = blockedTimerEvents();
    QTest::qWait(100);
    EXPECT_EQ(blockedTimerEvents(), ticksBefore);
    EXPECT_TRUE(window().isStatusTimerRunning());
}

} // namespace

// A reply the window cannot take as the device's value is a missing answer:
// the value stays as it was. That is a number that does not fit its field
// (never wrapped into another), a reply with a NUL inside, and a line that a
// pause cut short.
TEST_F(StatusPollTest, ReplyThatIsNoWholeValueLeavesTheValueAsItWas) {
    const struct {
        const char* name;
        const char* query;
        std::string reply; // empty: the device's own reply, paused mid-line
    } cases[] = {
        {"counter beyond 32 bits", "?dropctr", "99999999999"},
        {"counter that wraps to 1", "?dropctr", "4294967297"},
        {"counter with a NUL", "?dropctr",
         std::string("5\0"
                     "7",
                     3)},
        {"counter paused mid-line", "?dropctr", ""},
        {"error beyond 32 bits", "?err", "99999999999"},
        {"drop number that wraps to 30", "?dropnr", "4294967326"},
        {"negative drop number", "?dropnr", "-1"},
        {"drop number paused mid-line", "?dropnr", ""},
        {"drop mode that wraps to 2", "?dropmode", "4294967298"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(inDropMode(1));
        connectAndPassHoldoff();
        ASSERT_TRUE(device().setValue("dropctr", "42"));
        pollOnce();
        ASSERT_EQ(textOf(IDC_COUNTER), "42");
        ASSERT_EQ(textOf(IDC_STATUS_TEXT), "OK");

        // What the device would have said, had the line been whole.
        ASSERT_TRUE(device().setValue("dropctr", "57"));
        ASSERT_TRUE(device().setValue("dropnr", "30"));
        if (c.reply.empty()) {
            device().pauseReply(c.query, 150);
        } else {
            device().setReply(c.query, c.reply);
        }
        pollOnce();

        const bool counterSpoilt = std::string(c.query) == "?dropctr";
        const bool dropNrSpoilt = std::string(c.query) == "?dropnr";
        EXPECT_EQ(textOf(IDC_COUNTER), counterSpoilt ? "42" : "57");
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "OK");
        EXPECT_EQ(textOf(IDC_PRESS_DURATION), dropNrSpoilt ? "10" : "30");
        EXPECT_EQ(context().deviceSettings.dropNr, dropNrSpoilt ? 10u : 30u);
        EXPECT_EQ(context().deviceSettings.dropMode, DropMode::Manual);
        EXPECT_EQ(context().editSettings.dropMode, DropMode::Manual);
        EXPECT_TRUE(context().serialLink.isOpen());
    }
}
