#include "settings/SettingsModel.h"
#include "uisupport/WindowFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>

namespace {

constexpr ControlId kSettingFields[] = {
    IDC_DROP_COUNT,         IDC_PRESS_DURATION,    IDC_MANUAL_LEAD_TIME,
    IDC_INTERVAL_LEAD_TIME, IDC_INTERVAL_DISPENSE, IDC_IDLE_TIME,
};

// The value a field edits, widened so that signed and unsigned targets compare
// alike.
using ValueOf = std::function<int64_t(const AppContext&)>;
const ValueOf kDropNr = [](const AppContext& ctx) { return int64_t{ctx.editSettings.dropNr}; };
const ValueOf kLeadTime = [](const AppContext& ctx) { return int64_t{ctx.editSettings.leadTime}; };
const ValueOf kIntervalDispense = [](const AppContext& ctx) {
    return int64_t{ctx.editSettings.intervalDispense};
};
const ValueOf kIdleTime = [](const AppContext& ctx) { return int64_t{ctx.editSettings.idleTime}; };

// The window as a connected session leaves it for editing: every setting
// field, the time-base radios, the init checkbox and a harmless button
// (Zero only writes to the closed channel) enabled; time base 1 s.
class FieldEditingTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const ControlId id : kSettingFields) {
            view().enable(id, true);
        }
        for (const ControlId id :
             {IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS, IDC_INIT_SYSTEM, IDC_ZERO}) {
            view().enable(id, true);
        }
        context().editSettings.timeBase = 1.0;
    }

    QLineEdit* field(ControlId id) const { return widget<QLineEdit>(id); }

    void focus(ControlId id) {
        QWidget* target = widget(id);
        target->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(target->hasFocus());
    }

    // Deletes the field's whole text with the keyboard, as the operator does.
    void eraseByKeyboard(ControlId id) {
        focus(id);
        QTest::keyClick(field(id), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field(id), Qt::Key_Backspace);
        ASSERT_EQ(textOf(id), "");
    }
};

// Each field's control keeps the text the program sets, digits or not, and
// hands it to its own field of the model (how a text parses is the model's,
// in tests/window).
TEST_F(FieldEditingTest, EachFieldControlKeepsItsTextAndReachesItsField) {
    const struct {
        ControlId field;
        const char* text;
        ValueOf value;
        int64_t expected;
    } cases[] = {
        {IDC_DROP_COUNT, "123456789012345678", kDropNr, 2249056121},
        {IDC_PRESS_DURATION, "12abc", kDropNr, 12},
        {IDC_PRESS_DURATION, "-1", kDropNr, 4294967295},
        {IDC_MANUAL_LEAD_TIME, "12", kLeadTime, 12},
        {IDC_INTERVAL_LEAD_TIME, "13", kLeadTime, 13},
        {IDC_INTERVAL_DISPENSE, "abc", kIntervalDispense, 7},
        {IDC_IDLE_TIME, " 8 s", kIdleTime, 8},
        {IDC_IDLE_TIME, "-15", kIdleTime, -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view().setText(c.field, "7");
        view().setText(c.field, c.text);
        EXPECT_EQ(textOf(c.field), c.text);
        EXPECT_EQ(c.value(context()), c.expected);
    }
}

// Deleting digits one at a time: the manual fields keep the digit parsed
// last, an interval field drops to 0 and takes the total with it.
TEST_F(FieldEditingTest, TypedDeletionsFollowTheSameRules) {
    focus(IDC_MANUAL_LEAD_TIME);
    QTest::keyClicks(field(IDC_MANUAL_LEAD_TIME), "45");
    EXPECT_EQ(context().editSettings.leadTime, 45u);
    QTest::keyClick(field(IDC_MANUAL_LEAD_TIME), Qt::Key_Backspace);
    QTest::keyClick(field(IDC_MANUAL_LEAD_TIME), Qt::Key_Backspace);
    EXPECT_EQ(textOf(IDC_MANUAL_LEAD_TIME), "");
    EXPECT_EQ(context().editSettings.leadTime, 4u);
    EXPECT_EQ(textOf(IDC_MANUAL_LEAD_CALC), "x 1.0 s = 4.0 s");

    // Leaving the emptied lead-time field refills both lead-time fields.
    context().deviceSettings.leadTime = 6;
    view().setText(IDC_IDLE_TIME, "100");
    focus(IDC_INTERVAL_DISPENSE);
    EXPECT_EQ(textOf(IDC_MANUAL_LEAD_TIME), "6");
    EXPECT_EQ(textOf(IDC_INTERVAL_LEAD_TIME), "6");
    QTest::keyClicks(field(IDC_INTERVAL_DISPENSE), "20");
    EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), "126.0 s");
    QTest::keyClick(field(IDC_INTERVAL_DISPENSE), Qt::Key_Backspace);
    QTest::keyClick(field(IDC_INTERVAL_DISPENSE), Qt::Key_Backspace);
    EXPECT_EQ(context().editSettings.intervalDispense, 0u);
    EXPECT_EQ(textOf(IDC_INTERVAL_DISPENSE_CALC), "x 1.0 s = 0.0 s");
    EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), "106.0 s");
}

// Focus moves to a button on the mouse press; the emptied field is refilled
// from the device copy before the button's click handler runs.
TEST_F(FieldEditingTest, EmptiedFieldIsRefilledBeforeTheButtonHandlerRuns) {
    context().deviceSettings.dropNr = 30;
    context().deviceSettings.leadTime = 7;
    context().deviceSettings.intervalDispense = 20;
    context().deviceSettings.interval = 100;
    const struct {
        ControlId field;
        ValueOf value;
        const char* refilled;
        int64_t expected;
        ControlId display;
        const char* shown;
    } cases[] = {
        {IDC_PRESS_DURATION, kDropNr, "30", 30, IDC_PRESS_DURATION_CALC, "x 1.0 s = 30.0 s"},
        {IDC_MANUAL_LEAD_TIME, kLeadTime, "7", 7, IDC_MANUAL_LEAD_CALC, "x 1.0 s = 7.0 s"},
        {IDC_INTERVAL_LEAD_TIME, kLeadTime, "7", 7, IDC_INTERVAL_LEAD_CALC, "x 1.0 s = 7.0 s"},
        {IDC_INTERVAL_DISPENSE, kIntervalDispense, "20", 20, IDC_INTERVAL_DISPENSE_CALC,
         "x 1.0 s = 20.0 s"},
        {IDC_IDLE_TIME, kIdleTime, "73", 73, IDC_IDLE_CALC, "x 1.0 s = 73.0 s"},
    };
    auto* zero = widget<QAbstractButton>(IDC_ZERO);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        view().setText(c.field, "5");
        eraseByKeyboard(c.field);
        std::string textAtClick = "(no click)";
        int64_t valueAtClick = -1;
        const QMetaObject::Connection recorder =
            QObject::connect(zero, &QAbstractButton::clicked, [&] {
                textAtClick = textOf(c.field);
                valueAtClick = c.value(context());
            });
        QTest::mouseClick(zero, Qt::LeftButton);
        QObject::disconnect(recorder);
        EXPECT_EQ(textAtClick, c.refilled);
        EXPECT_EQ(valueAtClick, c.expected);
        EXPECT_EQ(textOf(c.display), c.shown);
    }
}

// The interval's total and lamp on their controls: the lamp's pictures for a
// valid and an invalid total, and the lamp left as it was outside interval
// mode (the totals at the range's borders are the model's, in tests/window).
TEST_F(FieldEditingTest, IntervalTotalAndLampOnTheirControls) {
    const struct {
        int32_t dropMode;
        const char* dispense;
        const char* total;
        BitmapId lamp;
    } cases[] = {
        {2, "0", "0.0 s", BitmapId::IDB_LED_RED},
        {2, "1", "1.0 s", BitmapId::IDB_LED_GREEN},
        {1, "6001", "6001.0 s", BitmapId::IDB_LED_GREY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        context().editSettings.dropMode = DropMode{c.dropMode};
        view().setPicture(IDC_INTERVAL_LED, BitmapId::IDB_LED_GREY);
        view().setText(IDC_IDLE_TIME, "0");
        view().setText(IDC_INTERVAL_LEAD_TIME, "0");
        view().setText(IDC_INTERVAL_DISPENSE, c.dispense);
        EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), c.total);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), c.lamp);
    }
}

// The radios choose the time base and every display control shows the
// seconds; the lamp and the counter display are not theirs to touch (that
// the unit counts stay is the model's, in tests/window).
TEST_F(FieldEditingTest, TimeBaseRadiosRescaleEveryDisplay) {
    context().editSettings.dropMode = DropMode::Interval;
    view().setText(IDC_PRESS_DURATION, "25");
    view().setText(IDC_MANUAL_LEAD_TIME, "10");
    view().setText(IDC_INTERVAL_LEAD_TIME, "10");
    view().setText(IDC_INTERVAL_DISPENSE, "20");
    view().setText(IDC_IDLE_TIME, "-3");
    view().setPicture(IDC_INTERVAL_LED, BitmapId::IDB_LED_RED);
    view().setText(IDC_COUNTER_TIME, "counter");

    const struct {
        ControlId radio;
        double timeBase;
        const char* press;
        const char* lead;
        const char* dispense;
        const char* idle;
        const char* total;
    } cases[] = {
        {IDC_TIMEBASE_100MS, 0.1, "x 0.1 s = 2.5 s", "x 0.1 s = 1.0 s", "x 0.1 s = 2.0 s",
         "x 0.1 s = -0.3 s", "2.7 s"},
        {IDC_TIMEBASE_1S, 1.0, "x 1.0 s = 25.0 s", "x 1.0 s = 10.0 s", "x 1.0 s = 20.0 s",
         "x 1.0 s = -3.0 s", "27.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeBase);
        QTest::mouseClick(widget<QAbstractButton>(c.radio), Qt::LeftButton);
        EXPECT_EQ(context().editSettings.timeBase, c.timeBase);
        EXPECT_EQ(textOf(IDC_PRESS_DURATION_CALC), c.press);
        EXPECT_EQ(textOf(IDC_MANUAL_LEAD_CALC), c.lead);
        EXPECT_EQ(textOf(IDC_INTERVAL_LEAD_CALC), c.lead);
        EXPECT_EQ(textOf(IDC_INTERVAL_DISPENSE_CALC), c.dispense);
        EXPECT_EQ(textOf(IDC_IDLE_CALC), c.idle);
        EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), c.total);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), BitmapId::IDB_LED_RED);
        EXPECT_EQ(textOf(IDC_COUNTER_TIME), "counter");
    }
}

TEST_F(FieldEditingTest, InitSystemCheckboxSetsTheFlag) {
    auto* checkbox = widget<QAbstractButton>(IDC_INIT_SYSTEM);
    QTest::mouseClick(checkbox, Qt::LeftButton);
    EXPECT_EQ(context().editSettings.initSystem, 1);
    QTest::mouseClick(checkbox, Qt::LeftButton);
    EXPECT_EQ(context().editSettings.initSystem, 0);
}

} // namespace
