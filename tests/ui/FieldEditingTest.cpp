#include "window/FieldEditing.h"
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

TEST_F(FieldEditingTest, EmptyTextKeepsTheValueOrGivesZeroPerField) {
    const struct {
        ControlId field;
        ValueOf value;
        bool emptyGivesZero;
        ControlId display;
    } cases[] = {
        {IDC_DROP_COUNT, kDropNr, false, ControlId{}},
        {IDC_PRESS_DURATION, kDropNr, false, IDC_PRESS_DURATION_CALC},
        {IDC_MANUAL_LEAD_TIME, kLeadTime, false, IDC_MANUAL_LEAD_CALC},
        {IDC_INTERVAL_LEAD_TIME, kLeadTime, true, IDC_INTERVAL_LEAD_CALC},
        {IDC_INTERVAL_DISPENSE, kIntervalDispense, true, IDC_INTERVAL_DISPENSE_CALC},
        {IDC_IDLE_TIME, kIdleTime, true, IDC_IDLE_CALC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        view().setText(c.field, "12");
        ASSERT_EQ(c.value(context()), 12);
        view().setText(c.field, "");
        EXPECT_EQ(c.value(context()), c.emptyGivesZero ? 0 : 12);
        if (c.display != ControlId{}) {
            EXPECT_EQ(textOf(c.display), c.emptyGivesZero ? "x 1.0 s = 0.0 s" : "x 1.0 s = 12.0 s");
        }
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

TEST_F(FieldEditingTest, TextsParseAsPercentD) {
    const struct {
        ControlId field;
        const char* text;
        ValueOf value;
        int64_t expected;
        ControlId display;
        const char* shown;
    } cases[] = {
        {IDC_PRESS_DURATION, "12abc", kDropNr, 12, IDC_PRESS_DURATION_CALC, "x 1.0 s = 12.0 s"},
        {IDC_PRESS_DURATION, "abc", kDropNr, 7, IDC_PRESS_DURATION_CALC, "x 1.0 s = 7.0 s"},
        {IDC_PRESS_DURATION, "-1", kDropNr, 4294967295, IDC_PRESS_DURATION_CALC,
         "x 1.0 s = 4294967295.0 s"},
        {IDC_INTERVAL_DISPENSE, "abc", kIntervalDispense, 7, IDC_INTERVAL_DISPENSE_CALC,
         "x 1.0 s = 7.0 s"},
        {IDC_IDLE_TIME, "-15", kIdleTime, -15, IDC_IDLE_CALC, "x 1.0 s = -15.0 s"},
        {IDC_IDLE_TIME, " 8 s", kIdleTime, 8, IDC_IDLE_CALC, "x 1.0 s = 8.0 s"},
        // The drops field is read up to 15 characters, the others up to 63.
        {IDC_DROP_COUNT, "123456789012345678", kDropNr, 2249056121, ControlId{}, nullptr},
        {IDC_PRESS_DURATION, "123456789012345678", kDropNr, 2788225870, IDC_PRESS_DURATION_CALC,
         "x 1.0 s = 2788225870.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view().setText(c.field, "7");
        view().setText(c.field, c.text);
        EXPECT_EQ(textOf(c.field), c.text);
        EXPECT_EQ(c.value(context()), c.expected);
        if (c.shown != nullptr) {
            EXPECT_EQ(textOf(c.display), c.shown);
        }
    }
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

// A zero is a value, not an empty field.
TEST_F(FieldEditingTest, FieldHoldingZeroIsNotRefilled) {
    context().deviceSettings.dropNr = 30;
    view().setText(IDC_PRESS_DURATION, "0");
    focus(IDC_PRESS_DURATION);
    QTest::mouseClick(widget<QAbstractButton>(IDC_ZERO), Qt::LeftButton);
    EXPECT_EQ(textOf(IDC_PRESS_DURATION), "0");
    EXPECT_EQ(context().editSettings.dropNr, 0u);
}

// Whichever lead-time field loses the focus hands its text to the other,
// whose change handler then updates its own display and the interval total.
TEST_F(FieldEditingTest, LeadTimeFieldsAreKeptEqual) {
    context().deviceSettings.leadTime = 7;
    const struct {
        ControlId from;
        ControlId to;
        const char* typed;
        const char* shown;
        ControlId display;
        const char* duration;
    } cases[] = {
        {IDC_MANUAL_LEAD_TIME, IDC_INTERVAL_LEAD_TIME, "45", "45", IDC_INTERVAL_LEAD_CALC,
         "x 1.0 s = 45.0 s"},
        {IDC_INTERVAL_LEAD_TIME, IDC_MANUAL_LEAD_TIME, "9", "9", IDC_MANUAL_LEAD_CALC,
         "x 1.0 s = 9.0 s"},
        {IDC_MANUAL_LEAD_TIME, IDC_INTERVAL_LEAD_TIME, "", "7", IDC_INTERVAL_LEAD_CALC,
         "x 1.0 s = 7.0 s"},
        {IDC_INTERVAL_LEAD_TIME, IDC_MANUAL_LEAD_TIME, "", "7", IDC_MANUAL_LEAD_CALC,
         "x 1.0 s = 7.0 s"},
    };
    view().setText(IDC_INTERVAL_DISPENSE, "20");
    view().setText(IDC_IDLE_TIME, "30");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " from " + std::to_string(c.from));
        view().setText(c.to, "1");
        eraseByKeyboard(c.from);
        QTest::keyClicks(field(c.from), c.typed);
        focus(IDC_IDLE_TIME);
        EXPECT_EQ(textOf(c.from), c.shown);
        EXPECT_EQ(textOf(c.to), c.shown);
        EXPECT_EQ(textOf(c.display), c.duration);
        EXPECT_EQ(std::to_string(context().editSettings.leadTime), c.shown);
        EXPECT_EQ(context().editSettings.interval, 50u + context().editSettings.leadTime);
    }
}

TEST_F(FieldEditingTest, IntervalTotalAndLampAtTheRangeBorders) {
    const struct {
        int32_t dropMode;
        const char* dispense;
        const char* idle;
        const char* lead;
        uint32_t interval;
        const char* total;
        BitmapId lamp;
    } cases[] = {
        {2, "0", "0", "0", 0, "0.0 s", BitmapId::IDB_LED_RED},
        {2, "1", "0", "0", 1, "1.0 s", BitmapId::IDB_LED_GREEN},
        {2, "5990", "5", "5", 6000, "6000.0 s", BitmapId::IDB_LED_GREEN},
        {2, "5990", "6", "5", 6001, "6001.0 s", BitmapId::IDB_LED_RED},
        {2, "5", "-10", "5", 0, "0.0 s", BitmapId::IDB_LED_RED},
        {2, "1", "-1", "1", 1, "1.0 s", BitmapId::IDB_LED_GREEN},
        {2, "0", "-1", "0", 4294967295u, "4294967295.0 s", BitmapId::IDB_LED_RED},
        {1, "5990", "6", "5", 6001, "6001.0 s", BitmapId::IDB_LED_GREY},
        {0, "0", "0", "0", 0, "0.0 s", BitmapId::IDB_LED_GREY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        context().editSettings.dropMode = DropMode{c.dropMode};
        view().setPicture(IDC_INTERVAL_LED, BitmapId::IDB_LED_GREY);
        view().setText(IDC_INTERVAL_DISPENSE, c.dispense);
        view().setText(IDC_IDLE_TIME, c.idle);
        view().setText(IDC_INTERVAL_LEAD_TIME, c.lead);
        EXPECT_EQ(context().editSettings.interval, c.interval);
        EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), c.total);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), c.lamp);
    }
}

// The radios change the seconds shown, never a unit count; the lamp and the
// counter display are not theirs to touch.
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
        EXPECT_EQ(context().editSettings.dropNr, 25u);
        EXPECT_EQ(context().editSettings.leadTime, 10u);
        EXPECT_EQ(context().editSettings.intervalDispense, 20u);
        EXPECT_EQ(context().editSettings.idleTime, -3);
        EXPECT_EQ(context().editSettings.interval, 27u);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), BitmapId::IDB_LED_RED);
        EXPECT_EQ(textOf(IDC_COUNTER_TIME), "counter");
    }
}

// The refresh recomputes the interval from the parts without reading a field.
TEST_F(FieldEditingTest, RefreshRecomputesTheIntervalFromItsParts) {
    view().setText(IDC_IDLE_TIME, "999");
    context().editSettings.timeBase = 0.0;
    context().editSettings.leadTime = 3;
    context().editSettings.intervalDispense = 4;
    context().editSettings.idleTime = 5;
    context().editSettings.interval = 1000;
    refreshCalculatedDisplays(context(), view());
    EXPECT_EQ(context().editSettings.interval, 12u);
    EXPECT_EQ(textOf(IDC_IDLE_CALC), "x 0.0 s = 0.0 s");
    EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), "0.0 s");
    EXPECT_EQ(textOf(IDC_IDLE_TIME), "999");
}

TEST_F(FieldEditingTest, InitSystemCheckboxSetsTheFlag) {
    auto* checkbox = widget<QAbstractButton>(IDC_INIT_SYSTEM);
    QTest::mouseClick(checkbox, Qt::LeftButton);
    EXPECT_EQ(context().editSettings.initSystem, 1);
    QTest::mouseClick(checkbox, Qt::LeftButton);
    EXPECT_EQ(context().editSettings.initSystem, 0);
}

} // namespace
