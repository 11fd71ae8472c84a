#include "window/WindowModel.h"

#include "settings/ChangeComparison.h"
#include "settings/ConfigurationDocument.h"
#include "support/RecordingView.h"
#include "support/SimulatedDevice.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The window's model with a real simulated device and a view that only
// records what it is told: each operation's effect on the records, on the
// wire and on what the window is told to show, without any widget.

namespace {

using Commands = std::vector<std::string>;

// The read-back of an upright device after a transfer, as a connect asks it:
// with firmware above 1.06 it includes the key mode.
Commands uprightReadBack(bool keyMode) {
    Commands queries = {"?version",  "?operatingmode", "?dropmode", "?dropnr",
                        "?leadtime", "?interval",      "?timebase", "?initsystem"};
    if (keyMode) {
        queries.push_back("?keymode");
    }
    queries.insert(queries.end(), {"?inittime", "?dropctr"});
    return queries;
}

Commands joined(Commands head, const Commands& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class WindowModelTest : public ::testing::Test {
protected:
    // A fresh model and view, the ports scanned with the device present.
    void open(const sim::Options& options) {
        model_.reset();
        view_ = std::make_unique<RecordingView>();
        device_.reset();
        device_ = std::make_unique<SimulatedDevice>(options);
        ASSERT_TRUE(device_->isReady());
        model_ = std::make_unique<WindowModel>(*view_);
        view_->attach(*model_);
        model_->scanPorts();
    }
    void connect() {
        model_->selectPort(device_->comNumber());
        ASSERT_TRUE(device().waitForIdle());
        ASSERT_TRUE(view_->timerRunning()) << view_->status();
        device().clearReceived();
    }
    void connectAndPassHoldoff() {
        connect();
        tick(3);
        ASSERT_EQ(model_->context().appState.pollHoldoff, 0);
    }
    void tick(int count = 1) {
        for (int index = 0; index < count; ++index) {
            model_->tick();
        }
    }
    Commands sent() {
        EXPECT_TRUE(device().waitForIdle());
        return device().commands();
    }
    sim::Simulator& device() { return device_->sim(); }
    // A further device beside the first, at another COM number.
    sim::Simulator& addDevice(int comNumber, const sim::Options& options) {
        return device_->addDevice(comNumber, options);
    }
    RecordingView& view() { return *view_; }
    WindowModel& model() { return *model_; }
    AppContext& records() { return model_->context(); }

private:
    std::unique_ptr<SimulatedDevice> device_;
    std::unique_ptr<RecordingView> view_;
    std::unique_ptr<WindowModel> model_;
};

// A connect reads the device into both records, lays the window out for the
// device's drop mode as one set, and shows the configuration as saved.
TEST_F(WindowModelTest, ConnectReadsTheDeviceAndLaysTheWindowOutForItsDropMode) {
    const struct {
        int operatingMode;
        int dropMode;
    } cases[] = {{0, 0}, {1, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop mode " << c.dropMode);
        open(deviceWith("1.07", c.operatingMode, c.dropMode));
        connect();

        EXPECT_EQ(view().status(), model().text(TXT_CONNECTED));
        EXPECT_TRUE(view().statusTip().empty());
        EXPECT_EQ(view().portText(), "COM" + std::to_string(records().appState.portNumber));
        EXPECT_TRUE(view().keyModeSelectorShown());
        EXPECT_EQ(view().portOffered(), false);
        EXPECT_EQ(view().connected(), true);
        EXPECT_TRUE(view().commandsOffered());
        EXPECT_TRUE(model().connected());
        EXPECT_EQ(records().appState.pollHoldoff, 3);
        EXPECT_EQ(records().editSettings.dropMode, DropMode{c.dropMode});
        EXPECT_EQ(records().editSettings.operatingMode, OperatingMode{c.operatingMode});
        EXPECT_EQ(countDifferences(records().editSettings, records().deviceSettings), 0);
        EXPECT_EQ(view().dropMode(), DropMode{c.dropMode});
        EXPECT_EQ(view().layout(), DropMode{c.dropMode});
        EXPECT_TRUE(view().selectorsSwitched());
        EXPECT_EQ(view().transfer(), TransferLamps::Saved);
    }
}

// A connect without a chosen port is refused with a message and opens nothing.
TEST_F(WindowModelTest, ConnectWithoutAPortIsRefused) {
    open(deviceWith("1.07", 1, 1));
    model().selectPort(0);
    ASSERT_EQ(view().messages().size(), 1u);
    EXPECT_EQ(view().messages()[0].text, model().text(TXT_PORT_SELECTION_ERROR));
    EXPECT_FALSE(view().timerRunning());
    EXPECT_FALSE(records().serialLink.isOpen());
    EXPECT_TRUE(device().received().empty());
}

// Exit, connected or not, stops the timer, closes the channel and ends the
// window.
TEST_F(WindowModelTest, ExitClosesTheChannelAndEndsTheWindow) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        open(deviceWith("1.07", 1, 1));
        if (connected) {
            connect();
        }

        model().exit();

        EXPECT_TRUE(view().ended());
        EXPECT_FALSE(view().timerRunning());
        EXPECT_FALSE(records().serialLink.isOpen());
        EXPECT_TRUE(sent().empty());
    }
}

// Send and Save write what was typed, in the device's order; a value out of
// range is refused before anything reaches the device.
TEST_F(WindowModelTest, SendAndSaveWriteWhatWasTypedOrRefuseIt) {
    const struct {
        const char* name;
        const char* firmware;
        const char* typed;
        bool save;
        Commands commands;
        std::optional<TextId> refusal;
    } cases[] = {
        {"send", "1.07", "12", false,
         joined({"!operatingmode 0", "!initsystem 0", "!keymode 1", "!dropnr 12", "!dropctr 0",
                 "?dropctr"},
                uprightReadBack(true)),
         std::nullopt},
        {"save", "1.06", "12", true,
         joined(
             {"!operatingmode 0", "!initsystem 0", "!dropnr 12", "!dropctr 0", "?dropctr", "!save"},
             uprightReadBack(false)),
         std::nullopt},
        {"refused", "1.07", "0", false, {}, TXT_ERR_DROPS_PER_PRESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(deviceWith(c.firmware, 0, 0));
        connectAndPassHoldoff();
        view().type(SettingField::DropCount, c.typed);

        if (c.save) {
            model().save();
        } else {
            model().send();
        }

        EXPECT_EQ(sent(), c.commands);
        EXPECT_EQ(view().transferOffered(), false);
        EXPECT_EQ(view().startOffered(), false);
        EXPECT_EQ(records().appState.pollHoldoff, 2);
        if (c.refusal) {
            ASSERT_EQ(view().messages().size(), 1u);
            EXPECT_EQ(view().messages()[0].text, model().text(*c.refusal));
            continue;
        }
        EXPECT_TRUE(view().messages().empty());
        EXPECT_EQ(records().deviceSettings.dropNr, 12u);
        EXPECT_EQ(records().appState.settingsSaved, c.save);
    }
}

// The read-back after Send and Save: each setting the device does not hold as
// sent is told in one message, with what was sent and what the device holds,
// or that no valid answer came; the device copy takes the device's answers
// (a setting without one keeps the value the device had before), so the
// first poll after the hold-off shows the change unsent.
TEST_F(WindowModelTest, SendAndSaveTellWhichSettingTheDeviceDidNotTake) {
    const struct {
        const char* name;
        int operatingMode;
        int dropMode;
        std::vector<std::pair<SettingField, const char*>> typed;
        std::vector<const char*> ignored;
        std::vector<const char*> muted;
        std::vector<const char*> lines; // empty: no message
        uint32_t leadTimeHeld;
        uint32_t dropNrHeld;
    } cases[] = {
        {"all taken", 1, 1, {{SettingField::ManualLeadTime, "7"}}, {}, {}, {}, 7, 10},
        {"lead time ignored",
         1,
         1,
         {{SettingField::ManualLeadTime, "7"}, {SettingField::PressDuration, "30"}},
         {"!leadtime"},
         {},
         {"- Lead time: sent 7, the device holds 2"},
         2,
         30},
        {"drops ignored",
         0,
         0,
         {{SettingField::DropCount, "12"}},
         {"!dropnr"},
         {},
         {"- Number of drops per button press: sent 12, the device holds 10"},
         2,
         10},
        {"interval ignored",
         1,
         2,
         {{SettingField::IdleTime, "20"}, {SettingField::IntervalDispense, "6"}},
         {"!interval"},
         {},
         {"- Dispensing duration per interval: sent 6, the device holds 5",
          "- Interval duration: sent 28, the device holds 20"},
         2,
         10},
        {"lead time unanswered",
         1,
         1,
         {{SettingField::ManualLeadTime, "7"}},
         {},
         {"?leadtime"},
         {"- Lead time: sent 7, no valid answer"},
         2,
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(deviceWith("1.07", c.operatingMode, c.dropMode));
        connectAndPassHoldoff();
        for (const char* command : c.ignored) {
            device().ignore(command);
        }
        for (const auto& [field, text] : c.typed) {
            view().type(field, text);
        }
        for (const char* query : c.muted) {
            device().silence(query);
        }

        model().save();

        ASSERT_TRUE(device().waitForIdle());
        if (c.lines.empty()) {
            EXPECT_TRUE(view().messages().empty());
        } else {
            std::string fields;
            for (const char* line : c.lines) {
                fields += (fields.empty() ? "" : "\n") + std::string(line);
            }
            ASSERT_EQ(view().messages().size(), 1u);
            EXPECT_EQ(view().messages()[0].title, "Error");
            EXPECT_EQ(view().messages()[0].text,
                      "The device did not take every setting!\n\n" + fields +
                          "\n\nThe window shows the values entered; the red lamp stays on "
                          "until the device holds them.");
        }
        EXPECT_EQ(records().deviceSettings.leadTime, c.leadTimeHeld);
        EXPECT_EQ(records().deviceSettings.dropNr, c.dropNrHeld);
        device().restoreReply("?leadtime");
        tick(3);
        EXPECT_EQ(view().transfer(),
                  c.lines.empty() ? TransferLamps::Saved : TransferLamps::Unsent);
        EXPECT_EQ(view().startOffered(), c.lines.empty());
    }
}

// The ticks after a connect only count the hold-off down; then each tick polls
// the device and the lamps and Start show whether the edit differs from it.
TEST_F(WindowModelTest, TickCountsTheHoldoffDownThenPollsAndShowsTheDifference) {
    const struct {
        const char* name;
        const char* typed;
        TransferLamps lamps;
        bool startEnabled;
    } cases[] = {
        {"unchanged", nullptr, TransferLamps::Saved, true},
        {"typed", "77", TransferLamps::Unsent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(deviceWith("1.07", 1, 1));
        connect();
        tick(3);
        EXPECT_TRUE(device().received().empty());
        if (c.typed != nullptr) {
            view().type(SettingField::PressDuration, c.typed);
        }

        tick();

        EXPECT_FALSE(sent().empty());
        EXPECT_EQ(view().transfer(), c.lamps);
        EXPECT_EQ(view().startOffered(), c.startEnabled);
    }
}

// A tick that comes while a cycle runs (from a message box's loop, say) is
// dropped: the cycle finishes alone, and the next tick polls again.
TEST_F(WindowModelTest, TickDuringACycleIsDropped) {
    open(deviceWith("1.07", 1, 1));
    connectAndPassHoldoff();
    tick();
    const Commands oneCycle = sent();
    ASSERT_FALSE(oneCycle.empty());
    device().clearReceived();

    int nestedTicks = 0;
    view().duringCalls([&](const std::string& call) {
        if (call == "showCounter" && nestedTicks == 0) {
            ++nestedTicks;
            model().tick();
        }
    });
    tick();
    view().duringCalls({});

    EXPECT_EQ(nestedTicks, 1);
    EXPECT_EQ(sent(), oneCycle);
    device().clearReceived();
    tick();
    EXPECT_EQ(sent(), oneCycle);
}

// Each window's poll guards its own ticks: another window's tick that comes
// while this window's cycle runs polls that window's device.
TEST_F(WindowModelTest, ACycleDropsOnlyItsOwnWindowsTicks) {
    open(deviceWith("1.07", 1, 1));
    constexpr int kOtherPort = 10;
    sim::Simulator& otherDevice = addDevice(kOtherPort, deviceWith("1.07", 1, 1));
    RecordingView otherView;
    WindowModel other(otherView);
    otherView.attach(other);
    other.scanPorts();
    other.selectPort(kOtherPort);
    ASSERT_TRUE(otherDevice.waitForIdle());
    ASSERT_TRUE(otherView.timerRunning()) << otherView.status();
    for (int index = 0; index < 3; ++index) {
        other.tick();
    }
    connectAndPassHoldoff();
    ASSERT_TRUE(otherDevice.waitForIdle());
    otherDevice.clearReceived();

    bool otherTicked = false;
    view().duringCalls([&](const std::string& call) {
        if (call == "showCounter" && !otherTicked) {
            otherTicked = true;
            other.tick();
        }
    });
    tick();
    view().duringCalls({});

    EXPECT_TRUE(otherTicked);
    ASSERT_TRUE(otherDevice.waitForIdle());
    EXPECT_FALSE(otherDevice.received().empty());
}

// Start runs the device's drop mode and shows the run with its mode's
// controls locked; Stop ends it at the device and unlocks them.
TEST_F(WindowModelTest, StartAndStopShowTheRunOfTheDropMode) {
    const struct {
        int operatingMode;
        int dropMode;
        bool counted;
    } cases[] = {{0, 0, true}, {1, 1, true}, {1, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop mode " << c.dropMode);
        open(deviceWith("1.07", c.operatingMode, c.dropMode));
        connectAndPassHoldoff();
        const std::string drops = "!drop " + std::to_string(records().deviceSettings.dropNr);

        model().toggleRun(true);

        const Commands started =
            c.counted ? Commands{"?dropctr", drops} : Commands{"!intervalstate 1"};
        EXPECT_EQ(sent(), started);
        EXPECT_TRUE(records().appState.runShown);
        EXPECT_EQ(view().runControls(), std::make_pair(DropMode{c.dropMode}, true));
        device().clearReceived();

        model().stop();

        const Commands stopped = c.counted ? Commands{"!stop"} : Commands{"!intervalstate 0"};
        EXPECT_EQ(sent(), stopped);
        EXPECT_FALSE(records().appState.runShown);
        EXPECT_FALSE(view().runShown());
        EXPECT_EQ(view().runControls(), std::make_pair(DropMode{c.dropMode}, false));
    }
}

// The service key shows and hides the service panel in turn while a device is
// connected, and does nothing without one.
TEST_F(WindowModelTest, ServiceKeyTogglesTheServicePanelOnlyWhenConnected) {
    open(deviceWith("1.07", 1, 1));
    EXPECT_TRUE(model().serviceKey());
    EXPECT_FALSE(view().servicePanelShown());
    EXPECT_EQ(std::count(view().calls().begin(), view().calls().end(), "showServicePanel"), 0);

    connect();
    for (const bool shown : {true, false, true}) {
        EXPECT_TRUE(model().serviceKey());
        EXPECT_EQ(view().servicePanelShown(), shown);
    }
    model().disconnect();
    EXPECT_FALSE(view().servicePanelShown());
    EXPECT_EQ(view().connected(), false);
    EXPECT_EQ(view().portOffered(), true);
}

// Choosing a dispensing mode takes its drop mode into the edit copy and lays
// the window out for it; no choice keeps the mode the edit copy has.
TEST_F(WindowModelTest, DispensingModeChoiceLaysTheWindowOutForItsMode) {
    const struct {
        std::optional<DropMode> chosen;
        DropMode dropMode;
        IntervalLamp intervalLamp;
    } cases[] = {
        {DropMode::Manual, DropMode::Manual, IntervalLamp::Dark},
        {DropMode::Interval, DropMode::Interval, IntervalLamp::Valid},
        {std::nullopt, DropMode::Manual, IntervalLamp::Dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "chosen " << deviceNumber(c.chosen.value_or(DropMode{-1})));
        open(deviceWith("1.07", 1, 1));
        connectAndPassHoldoff();

        model().selectDropMode(c.chosen);

        EXPECT_EQ(records().editSettings.dropMode, c.dropMode);
        EXPECT_EQ(view().layout(), c.dropMode);
        // A change among the inverse modes leaves the selectors as a run locked them.
        EXPECT_FALSE(view().selectorsSwitched());
        EXPECT_EQ(view().interval(), c.intervalLamp);
        EXPECT_TRUE(sent().empty());
    }
}

// An import fills the fields, and the records follow as after typing; it
// sends nothing. A document for the other device
// type, or one that comes during a run, is refused and changes nothing.
TEST_F(WindowModelTest, ImportFillsTheFieldsOrIsRefused) {
    const struct {
        const char* name;
        int32_t documentOperatingMode;
        bool running;
        std::optional<TextId> refusal;
    } cases[] = {
        {"same type", 1, false, std::nullopt},
        {"other type", 0, false, TXT_IMPORT_TITLE},
        {"while running", 1, true, TXT_IMPORT_TITLE},
    };
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(deviceWith("1.07", 1, 1));
        connectAndPassHoldoff();
        DeviceSettings settings = records().deviceSettings;
        settings.operatingMode = OperatingMode{c.documentOperatingMode};
        settings.dropMode = c.documentOperatingMode == 1 ? DropMode::Manual : DropMode::Drops;
        settings.dropNr = 42;
        settings.leadTime = 9;
        const QString path = directory.filePath(QString::fromUtf8(c.name) + ".json");
        ASSERT_FALSE(writeConfigurationDocument(path, DeviceInfo{"COM9", "test"}, settings));
        records().appState.runShown = c.running;
        const DeviceSettings before = records().editSettings;

        model().importFile(path);

        EXPECT_TRUE(sent().empty());
        if (c.refusal) {
            ASSERT_EQ(view().messages().size(), 1u);
            EXPECT_EQ(view().messages()[0].title, model().text(*c.refusal));
            EXPECT_TRUE(records().editSettings == before);
            continue;
        }
        EXPECT_TRUE(view().messages().empty());
        EXPECT_EQ(view().field(SettingField::PressDuration), "42");
        EXPECT_EQ(view().field(SettingField::ManualLeadTime), "9");
        EXPECT_EQ(view().field(SettingField::IntervalLeadTime), "9");
        EXPECT_EQ(records().editSettings.dropNr, 42u);
        EXPECT_EQ(records().editSettings.leadTime, 9u);
    }
}

// Leaving an emptied field refills it from the device copy, and the edit copy
// with it; a lead-time field hands its text, refilled or not, to the other
// lead-time field. A filled field stays as typed.
TEST_F(WindowModelTest, LeavingAnEmptiedFieldRefillsItFromTheDevice) {
    const struct {
        const char* name;
        SettingField field;
        const char* typed;
        SettingField twin;
        const char* shown;
    } cases[] = {
        {"press duration emptied", SettingField::PressDuration, "", SettingField::PressDuration,
         "30"},
        {"press duration filled", SettingField::PressDuration, "12", SettingField::PressDuration,
         "12"},
        {"manual lead time emptied", SettingField::ManualLeadTime, "",
         SettingField::IntervalLeadTime, "7"},
        {"interval lead time filled", SettingField::IntervalLeadTime, "5",
         SettingField::ManualLeadTime, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(deviceWith("1.07", 1, 1));
        ASSERT_TRUE(device().setValue("dropnr", "30"));
        ASSERT_TRUE(device().setValue("leadtime", "7"));
        connectAndPassHoldoff();
        view().type(c.field, c.typed);

        model().leaveField(c.field, c.typed);

        EXPECT_EQ(view().field(c.field), c.shown);
        EXPECT_EQ(view().field(c.twin), c.shown);
        const uint32_t value = c.field == SettingField::PressDuration
                                   ? records().editSettings.dropNr
                                   : records().editSettings.leadTime;
        EXPECT_EQ(std::to_string(value), c.shown);
        EXPECT_TRUE(sent().empty());
    }
}

} // namespace
