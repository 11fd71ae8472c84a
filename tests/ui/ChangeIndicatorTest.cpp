#include "window/ChangeIndicator.h"
#include "settings/SettingsModel.h"
#include "uisupport/WindowFixture.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr BitmapId kGrey = BitmapId::IDB_LED_GREY_SMALL;
constexpr BitmapId kRed = BitmapId::IDB_LED_RED_SMALL;
constexpr BitmapId kYellow = BitmapId::IDB_LED_YELLOW_SMALL;
constexpr BitmapId kGreen = BitmapId::IDB_LED_GREEN_SMALL;

struct Lamps {
    BitmapId unsent;
    BitmapId unsaved;
    BitmapId saved;
};

// Both records agree on a complete interval-mode configuration, so each case
// starts from "nothing differs" and changes only what it names.
class ChangeIndicatorTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        DeviceSettings agreed;
        agreed.dropNr = 12;
        agreed.dropMode = DropMode::Interval;
        agreed.interval = 100;
        agreed.intervalDispense = 20;
        agreed.leadTime = 10;
        agreed.operatingMode = OperatingMode::Inverse;
        agreed.initSystem = 1;
        agreed.initTime = 30;
        agreed.keyMode = KeyMode::FunctionOffLedOn;
        agreed.timeBase = 0.1;
        context().editSettings = agreed;
        context().deviceSettings = agreed;
    }

    // The lamps as the window shows them, with what it keeps of them; any
    // mix of colours, so that a case shows which lamps the indicator leaves.
    void setLamps(const Lamps& lamps) {
        view().setPicture(IDC_LED_UNSENT, lamps.unsent);
        view().setPicture(IDC_LED_UNSAVED, lamps.unsaved);
        view().setPicture(IDC_LED_SAVED, lamps.saved);
        // The indicator reads only whether the lamps it last showed said saved.
        context().appState.transferShown =
            lamps.saved == kGreen ? TransferLamps::Saved : TransferLamps::Unsent;
    }

    void expectLamps(const Lamps& lamps) {
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), lamps.unsent);
        EXPECT_EQ(view().picture(IDC_LED_UNSAVED), lamps.unsaved);
        EXPECT_EQ(view().picture(IDC_LED_SAVED), lamps.saved);
    }
};

TEST_F(ChangeIndicatorTest, FourStates) {
    const struct {
        const char* name;
        bool differs;
        bool saved;
        bool changedSinceSave;
        Lamps before;
        bool startEnabled;
        Lamps after;
    } cases[] = {
        {"difference", true, true, false, {kGrey, kGrey, kGreen}, false, {kRed, kGrey, kGrey}},
        {"difference, not saved",
         true,
         false,
         false,
         {kGrey, kYellow, kGrey},
         false,
         {kRed, kGrey, kGrey}},
        {"green left alone",
         false,
         false,
         false,
         {kRed, kYellow, kGreen},
         true,
         {kRed, kYellow, kGreen}},
        // A transfer changed the device since its last save: green would claim
        // a saved configuration that the device does not have.
        {"green after a changing transfer",
         false,
         false,
         true,
         {kGrey, kGrey, kGreen},
         true,
         {kGrey, kYellow, kGrey}},
        {"saved", false, true, false, {kRed, kGrey, kGrey}, true, {kGrey, kGrey, kGreen}},
        {"sent, not saved",
         false,
         false,
         false,
         {kRed, kGrey, kGrey},
         true,
         {kGrey, kYellow, kGrey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context().editSettings.leadTime =
            c.differs ? context().deviceSettings.leadTime + 1 : context().deviceSettings.leadTime;
        context().appState.settingsSaved = c.saved;
        context().appState.changedSinceSave = c.changedSinceSave;
        setLamps(c.before);
        view().enable(IDC_START, !c.startEnabled);
        updateChangeIndicator(context(), view());
        EXPECT_EQ(view().isEnabled(IDC_START), c.startEnabled);
        expectLamps(c.after);
    }
}

// Each drop mode compares only the fields it uses; a difference elsewhere
// lights no lamp and leaves Start enabled.
TEST_F(ChangeIndicatorTest, FieldsComparedPerDropMode) {
    using Change = std::function<void()>;
    const Change dropNr = [this] { context().editSettings.dropNr += 1; };
    const Change deviceDropMode0 = [this] { context().deviceSettings.dropMode = DropMode::Drops; };
    const Change deviceDropMode1 = [this] { context().deviceSettings.dropMode = DropMode::Manual; };
    const Change deviceDropMode2 = [this] {
        context().deviceSettings.dropMode = DropMode::Interval;
    };
    const Change interval = [this] { context().editSettings.interval += 1; };
    const Change intervalDispense = [this] { context().editSettings.intervalDispense += 1; };
    const Change leadTime = [this] { context().editSettings.leadTime += 1; };
    const Change timeBase = [this] { context().editSettings.timeBase = 1.0; };
    const Change timeBaseNan = [this] {
        context().editSettings.timeBase = std::nan("");
        context().deviceSettings.timeBase = context().editSettings.timeBase;
    };
    const Change idleTime = [this] { context().editSettings.idleTime += 1; };
    const Change operatingMode = [this] {
        context().editSettings.operatingMode = OperatingMode::Upright;
    };
    const Change initSystem = [this] { context().editSettings.initSystem = 0; };
    const Change initTime = [this] { context().editSettings.initTime += 1; };
    const Change keyMode = [this] { context().editSettings.keyMode = KeyMode::FunctionOnLedOn; };
    const Change everything = [this] {
        context().editSettings = DeviceSettings{};
        context().editSettings.timeBase = std::nan("");
    };

    const struct {
        int32_t dropMode;
        const char* field;
        const Change& change;
        bool counted;
    } cases[] = {
        {0, "dropNr", dropNr, true},
        {0, "device dropMode", deviceDropMode1, false},
        {0, "interval", interval, false},
        {0, "intervalDispense", intervalDispense, false},
        {0, "leadTime", leadTime, false},
        {0, "timeBase", timeBase, false},
        {0, "operatingMode", operatingMode, true},
        {0, "initSystem", initSystem, true},
        {0, "initTime", initTime, true},
        {0, "keyMode", keyMode, true},
        {1, "dropNr", dropNr, true},
        {1, "device dropMode 1", deviceDropMode1, false},
        {1, "device dropMode 0", deviceDropMode0, true},
        {1, "interval", interval, false},
        {1, "intervalDispense", intervalDispense, false},
        {1, "leadTime", leadTime, true},
        {1, "timeBase", timeBase, true},
        {1, "timeBase nan on both sides", timeBaseNan, true},
        {1, "keyMode", keyMode, true},
        {2, "dropNr", dropNr, false},
        {2, "device dropMode 2", deviceDropMode2, false},
        {2, "device dropMode 1", deviceDropMode1, true},
        {2, "interval", interval, true},
        {2, "intervalDispense", intervalDispense, true},
        {2, "leadTime", leadTime, true},
        {2, "timeBase", timeBase, true},
        {2, "idleTime itself", idleTime, false},
        {2, "operatingMode", operatingMode, true},
        {3, "everything", everything, false},
        {-1, "everything", everything, false},
    };
    const DeviceSettings agreed = context().deviceSettings;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dropMode) + " " + c.field);
        context().editSettings = agreed;
        context().deviceSettings = agreed;
        context().deviceSettings.dropMode = DropMode{c.dropMode};
        context().editSettings.idleTime = 70;
        c.change();
        context().editSettings.dropMode = DropMode{c.dropMode};
        setLamps({kGrey, kGrey, kGreen});
        updateChangeIndicator(context(), view());
        EXPECT_EQ(view().isEnabled(IDC_START), !c.counted);
        expectLamps(c.counted ? Lamps{kRed, kGrey, kGrey} : Lamps{kGrey, kGrey, kGreen});
    }
}

// Send without a change keeps the green lamp although the transfer cleared
// the saved flag; yellow shows only after a difference has turned it grey.
TEST_F(ChangeIndicatorTest, YellowOnlyAfterADifference) {
    setLamps({kGrey, kGrey, kGreen});
    context().appState.settingsSaved = false;
    updateChangeIndicator(context(), view());
    expectLamps({kGrey, kGrey, kGreen});

    context().editSettings.keyMode = KeyMode::FunctionOffLedOff;
    updateChangeIndicator(context(), view());
    expectLamps({kRed, kGrey, kGrey});
    EXPECT_FALSE(view().isEnabled(IDC_START));

    context().deviceSettings.keyMode = KeyMode::FunctionOffLedOff;
    updateChangeIndicator(context(), view());
    expectLamps({kGrey, kYellow, kGrey});
    EXPECT_TRUE(view().isEnabled(IDC_START));

    context().appState.settingsSaved = true;
    updateChangeIndicator(context(), view());
    expectLamps({kGrey, kGrey, kGreen});
}

} // namespace
