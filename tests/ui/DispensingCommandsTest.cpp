#include "settings/SettingsModel.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

using Controls = std::vector<ControlId>;

// The controls a run locks, by drop mode.
const Controls kRunLock[] = {
    {IDC_DROP_COUNT, IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS},
    {IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS, IDC_DISPENSE_MODE, IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS,
     IDC_MANUAL_LEAD_TIME, IDC_PRESS_DURATION},
    {IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS, IDC_DISPENSE_MODE, IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS,
     IDC_INTERVAL_LEAD_TIME, IDC_IDLE_TIME, IDC_INTERVAL_DISPENSE},
};

// Controls that stay usable during a run in every drop mode.
const Controls kNeverLocked = {IDC_ZERO, IDC_DISCONNECT, IDC_EXIT, IDC_INIT_SYSTEM};

// Upper bound of poll cycles a fast-running device needs to finish a short run.
constexpr int kMaxPollsForARun = 200;

class DispensingCommandsTest : public DeviceWindowFixture {
protected:
    // A device in this drop mode, running speed times faster than real time,
    // connected and polled once so that the window has the device's counter.
    void connectInDropMode(int dropMode, double speed, const char* dropNr, const char* counter) {
        sim::Options options;
        options.operatingMode = dropMode == 0 ? 0 : 1;
        options.dropMode = dropMode;
        options.speed = speed;
        startDevice(options);
        ASSERT_TRUE(device().setValue("dropnr", dropNr));
        ASSERT_TRUE(device().setValue("timebase", "0.1"));
        ASSERT_TRUE(device().setValue("dropctr", counter));
        connectAndPassHoldoff();
        pollOnce();
        ASSERT_TRUE(enabled(IDC_START));
        device().clearReceived();
    }
    void clickOn(ControlId id) { operatorinput::click(widget(id)); }
    std::string received() {
        EXPECT_TRUE(device().waitForIdle());
        const std::string bytes = device().received();
        device().clearReceived();
        return bytes;
    }
    void expectRunShown(int dropMode, bool running) {
        EXPECT_EQ(checked(IDC_START), running);
        EXPECT_EQ(enabled(IDC_STOP), running);
        for (const ControlId id : kRunLock[dropMode]) {
            EXPECT_EQ(enabled(id), !running) << "control " << id;
        }
        for (const ControlId id : kNeverLocked) {
            EXPECT_TRUE(enabled(id)) << "control " << id;
        }
    }
    // Polls until the window shows the run as ended; returns what the polls
    // sent beyond their queries (nothing is expected).
    std::vector<std::string> pollUntilRunEnds() {
        device().clearReceived();
        for (int polls = 0; polls < kMaxPollsForARun && checked(IDC_START); ++polls) {
            QTest::qWait(5);
            pollOnce();
        }
        std::vector<std::string> actions;
        for (const std::string& command : device().commands()) {
            if (command.front() == '!') {
                actions.push_back(command);
            }
        }
        return actions;
    }
};

TEST_F(DispensingCommandsTest, CountedRunStartsFromTheCounterAndEndsInTheWindowByItself) {
    const struct {
        int dropMode;
        const char* name;
    } cases[] = {{0, "drops"}, {1, "manual"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectInDropMode(c.dropMode, 50.0, "5", "3");

        clickOn(IDC_START);

        EXPECT_EQ(received(), "\r?dropctr\r\r!drop 5\r");
        EXPECT_EQ(context().appState.counterAtStart, 3);
        expectRunShown(c.dropMode, true);
        EXPECT_EQ(device().state().status, 1);

        EXPECT_EQ(pollUntilRunEnds(), std::vector<std::string>{});
        expectRunShown(c.dropMode, false);
        EXPECT_EQ(device().state().counter, 8);
        EXPECT_EQ(context().deviceFacts.dropCounter, 8);
        EXPECT_EQ(context().appState.counterAtStart, 8);
    }
}

TEST_F(DispensingCommandsTest, StopOrUncheckingStartEndsACountedRunAtTheDevice) {
    const struct {
        int dropMode;
        ControlId button;
        const char* name;
    } cases[] = {
        {0, IDC_STOP, "drops, Stop"},
        {0, IDC_START, "drops, Start unchecked"},
        {1, IDC_STOP, "manual, Stop"},
        {1, IDC_START, "manual, Start unchecked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectInDropMode(c.dropMode, 1.0, "6000", "0");
        clickOn(IDC_START);
        ASSERT_EQ(received(), "\r?dropctr\r\r!drop 6000\r");
        context().deviceFacts.dropCounter = 17;

        clickOn(c.button);

        EXPECT_EQ(received(), "\r!stop\r");
        expectRunShown(c.dropMode, false);
        EXPECT_EQ(context().appState.counterAtStart, 17);
        EXPECT_EQ(device().state().status, 0);
    }
}

TEST_F(DispensingCommandsTest, IntervalRunStartsAndStopsWithoutTouchingTheBaseline) {
    const struct {
        ControlId stopButton;
        const char* name;
    } cases[] = {{IDC_STOP, "Stop"}, {IDC_START, "Start unchecked"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectInDropMode(2, 1.0, "5", "0");
        context().appState.counterAtStart = 1234;

        clickOn(IDC_START);
        EXPECT_EQ(received(), "\r!intervalstate 1\r");
        EXPECT_TRUE(device().state().intervalRunning);
        expectRunShown(2, true);

        clickOn(c.stopButton);
        EXPECT_EQ(received(), "\r!intervalstate 0\r");
        EXPECT_FALSE(device().state().intervalRunning);
        expectRunShown(2, false);
        EXPECT_EQ(context().appState.counterAtStart, 1234);
    }
}

TEST_F(DispensingCommandsTest, IntervalRunEndedAtTheDeviceEndsInTheWindowByItself) {
    connectInDropMode(2, 50.0, "5", "0");
    clickOn(IDC_START);
    ASSERT_EQ(received(), "\r!intervalstate 1\r");
    pollOnce();
    expectRunShown(2, true);

    ASSERT_TRUE(device().pressKey());
    EXPECT_EQ(pollUntilRunEnds(), std::vector<std::string>{});
    expectRunShown(2, false);
}

// Zero during a counted run re-bases it: the run keeps the drops already
// counted and goes on in the window, Stop included, until the count is
// reached. The device runs so slowly that only the test moves its counter.
TEST_F(DispensingCommandsTest, ZeroDuringACountedRunKeepsItGoingUntilTheCountIsReached) {
    const struct {
        int dropMode;
        int zeroClicks;
        const char* name;
    } cases[] = {
        {0, 1, "drops"},
        {1, 1, "manual"},
        // The window's counter is the device's 0 after the first click, so a
        // second one before the next poll moves the baseline no further.
        {0, 2, "drops, Zero twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectInDropMode(c.dropMode, 0.0001, "10", "50");
        clickOn(IDC_START);
        ASSERT_EQ(received(), "\r?dropctr\r\r!drop 10\r");
        ASSERT_EQ(context().appState.counterAtStart, 50);
        ASSERT_TRUE(device().setValue("dropctr", "54"));
        pollOnce();
        ASSERT_EQ(context().deviceFacts.dropCounter, 54);
        device().clearReceived();

        for (int click = 0; click < c.zeroClicks; ++click) {
            clickOn(IDC_ZERO);
        }

        std::string zeroes;
        for (int click = 0; click < c.zeroClicks; ++click) {
            zeroes += "\r!dropctr 0\r";
        }
        EXPECT_EQ(received(), zeroes);
        EXPECT_EQ(context().appState.counterAtStart, -4);
        EXPECT_EQ(device().state().counter, 0);
        expectRunShown(c.dropMode, true);

        // 4 drops counted before the Zero, 5 after it: one short of 10.
        ASSERT_TRUE(device().setValue("dropctr", "5"));
        pollOnce();
        EXPECT_EQ(textOf(IDC_COUNTER), "5");
        expectRunShown(c.dropMode, true);
        EXPECT_EQ(device().state().status, 1);

        ASSERT_TRUE(device().setValue("dropctr", "6"));
        device().clearReceived();
        pollOnce();
        for (const std::string& command : device().commands()) {
            EXPECT_EQ(command.front(), '?') << command;
        }
        expectRunShown(c.dropMode, false);
        EXPECT_EQ(context().appState.counterAtStart, 6);
    }
}

TEST_F(DispensingCommandsTest, ZeroWhileIdleShowsTheNewCounterAtTheNextPoll) {
    connectInDropMode(0, 1.0, "5", "7");
    ASSERT_EQ(textOf(IDC_COUNTER), "7");

    clickOn(IDC_ZERO);

    EXPECT_EQ(received(), "\r!dropctr 0\r");
    EXPECT_EQ(device().state().counter, 0);
    EXPECT_EQ(textOf(IDC_COUNTER), "7");
    EXPECT_EQ(context().deviceFacts.dropCounter, 7);
    pollOnce();
    EXPECT_EQ(textOf(IDC_COUNTER), "0");
    EXPECT_EQ(context().deviceFacts.dropCounter, 0);
}

} // namespace
