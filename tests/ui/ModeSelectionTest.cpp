#include "settings/SettingsModel.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/ExpectedControlGroups.h"
#include "uisupport/OperatorInput.h"

#include <QComboBox>

#include <string>

namespace {

constexpr int kManualItem = 0;
constexpr int kIntervalItem = 1;

// An inverse device in manual mode with firmware 1.07, connected and past the
// connect's hold-off.
class ModeSelectionTest : public DeviceWindowFixture {
protected:
    void connectInverseDevice() {
        sim::Options options;
        options.operatingMode = 1;
        options.dropMode = 1;
        startDevice(options);
        connectAndPassHoldoff();
    }
    void chooseDispenseMode(int item) {
        operatorinput::choose(widget<QComboBox>(IDC_DISPENSE_MODE), item);
    }
    void type(ControlId id, const std::string& text) { operatorinput::typeInto(widget(id), text); }
    void expectLayout(bool manual) {
        const DropMode layout = manual ? DropMode::Manual : DropMode::Interval;
        for (const expected::PanelControl& control : expected::kPanelControls) {
            EXPECT_EQ(enabled(control.id), control.enabledIn(layout)) << "control " << control.id;
        }
    }
};

TEST_F(ModeSelectionTest, IntervalJudgesTheFreshlySummedIntervalAndManualShowsGrey) {
    const struct {
        const char* leadTime;
        const char* dispense;
        const char* idle;
        uint32_t interval;
        BitmapId lamp;
    } cases[] = {
        {"0", "0", "0", 0, BitmapId::IDB_LED_RED},
        {"600", "5000", "400", 6000, BitmapId::IDB_LED_GREEN},
        {"600", "5000", "401", 6001, BitmapId::IDB_LED_RED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        connectInverseDevice();
        chooseDispenseMode(kIntervalItem);
        ASSERT_NO_FATAL_FAILURE(type(IDC_INTERVAL_LEAD_TIME, c.leadTime));
        ASSERT_NO_FATAL_FAILURE(type(IDC_INTERVAL_DISPENSE, c.dispense));
        ASSERT_NO_FATAL_FAILURE(type(IDC_IDLE_TIME, c.idle));

        chooseDispenseMode(kManualItem);
        EXPECT_EQ(context().editSettings.dropMode, DropMode::Manual);
        expectLayout(true);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), BitmapId::IDB_LED_GREY);

        // The total is recomputed from the fields, whatever it held meanwhile.
        context().editSettings.interval = 3;
        const std::string totalText = textOf(IDC_INTERVAL_DURATION);
        chooseDispenseMode(kIntervalItem);
        EXPECT_EQ(context().editSettings.dropMode, DropMode::Interval);
        EXPECT_EQ(context().editSettings.interval, c.interval);
        expectLayout(false);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), c.lamp);
        EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), totalText);
        EXPECT_TRUE(device().waitForIdle());
        EXPECT_EQ(device().received(), "");
        EXPECT_EQ(context().deviceSettings.dropMode, DropMode::Manual);
    }
}

TEST_F(ModeSelectionTest, WithoutASelectionTheDropModeKeepsItsLayout) {
    for (const int dropMode : {1, 2}) {
        SCOPED_TRACE(dropMode);
        connectInverseDevice();
        context().editSettings.dropMode = DropMode{dropMode};
        view().comboSelect(IDC_DISPENSE_MODE, -1);

        window().OnDispenseModeSelected();

        EXPECT_EQ(context().editSettings.dropMode, DropMode{dropMode});
        expectLayout(dropMode == 1);
    }
}

// A mode chosen in the window is an unsent change: the next poll reports it
// and locks Start, though nothing was sent.
TEST_F(ModeSelectionTest, ChoicesStayInTheWindowUntilSent) {
    const struct {
        const char* name;
        ControlId selector;
        int item;
    } cases[] = {
        {"dispensing mode", IDC_DISPENSE_MODE, kIntervalItem},
        {"key mode", IDC_KEY_MODE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectInverseDevice();
        pollOnce();
        ASSERT_TRUE(enabled(IDC_START));
        device().clearReceived();

        operatorinput::choose(widget<QComboBox>(c.selector), c.item);

        EXPECT_TRUE(device().waitForIdle());
        EXPECT_EQ(device().received(), "");
        if (c.selector == IDC_KEY_MODE) {
            EXPECT_EQ(context().editSettings.keyMode, KeyMode::FunctionOffLedOn);
            EXPECT_EQ(context().deviceSettings.keyMode, KeyMode::FunctionOnLedOff);
            EXPECT_EQ(context().editSettings.dropMode, DropMode::Manual);
        } else {
            EXPECT_EQ(context().editSettings.dropMode, DropMode::Interval);
            EXPECT_EQ(context().deviceSettings.dropMode, DropMode::Manual);
        }
        pollOnce();
        EXPECT_FALSE(enabled(IDC_START));
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_RED_SMALL);
        EXPECT_EQ(device().state().keyMode, 1);
        EXPECT_EQ(device().state().dropMode, 1);
    }
}

} // namespace
