#include "window/FieldEditing.h"

#include "support/RecordingView.h"
#include "window/WindowModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// The value a field edits, widened so that signed and unsigned targets compare
// alike.
using ValueOf = std::function<int64_t(const EditedSettings&)>;
const ValueOf kDropNr = [](const EditedSettings& s) { return int64_t{s.dropNr}; };
const ValueOf kLeadTime = [](const EditedSettings& s) { return int64_t{s.leadTime}; };
const ValueOf kIntervalDispense = [](const EditedSettings& s) {
    return int64_t{s.intervalDispense};
};
const ValueOf kIdleTime = [](const EditedSettings& s) { return int64_t{s.idleTime}; };

// A model with a recording view, its time base 1 s: what the operator's
// typing and leaving a field do, without widgets.
class FieldEditingTest : public ::testing::Test {
protected:
    FieldEditingTest() {
        view_.attach(model_);
        model_.context().editSettings.timeBase = 1.0;
    }

    RecordingView& view() { return view_; }
    WindowModel& model() { return model_; }
    AppContext& context() { return model_.context(); }
    const EditedSettings& edited() { return model_.context().editSettings; }
    // How often the model told the view call.
    long callsOf(const char* call) const {
        return std::count(view_.calls().begin(), view_.calls().end(), call);
    }

private:
    RecordingView view_;
    WindowModel model_{view_};
};

TEST_F(FieldEditingTest, EmptyTextKeepsTheValueOrGivesZeroPerField) {
    const struct {
        SettingField field;
        ValueOf value;
        bool emptyGivesZero;
        bool hasDuration;
    } cases[] = {
        {SettingField::DropCount, kDropNr, false, false},
        {SettingField::PressDuration, kDropNr, false, true},
        {SettingField::ManualLeadTime, kLeadTime, false, true},
        {SettingField::IntervalLeadTime, kLeadTime, true, true},
        {SettingField::IntervalDispense, kIntervalDispense, true, true},
        {SettingField::IdleTime, kIdleTime, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        view().type(c.field, "12");
        ASSERT_EQ(c.value(edited()), 12);
        view().type(c.field, "");
        EXPECT_EQ(c.value(edited()), c.emptyGivesZero ? 0 : 12);
        if (c.hasDuration) {
            EXPECT_EQ(view().duration(c.field),
                      c.emptyGivesZero ? "x 1.0 s = 0.0 s" : "x 1.0 s = 12.0 s");
        } else {
            EXPECT_EQ(view().duration(c.field), "");
        }
    }
}

TEST_F(FieldEditingTest, TextsParseAsPercentD) {
    const struct {
        SettingField field;
        const char* text;
        ValueOf value;
        int64_t expected;
        const char* shown;
    } cases[] = {
        {SettingField::PressDuration, "12abc", kDropNr, 12, "x 1.0 s = 12.0 s"},
        {SettingField::PressDuration, "abc", kDropNr, 7, "x 1.0 s = 7.0 s"},
        {SettingField::PressDuration, "-1", kDropNr, 4294967295, "x 1.0 s = 4294967295.0 s"},
        {SettingField::IntervalDispense, "abc", kIntervalDispense, 7, "x 1.0 s = 7.0 s"},
        {SettingField::IdleTime, "-15", kIdleTime, -15, "x 1.0 s = -15.0 s"},
        {SettingField::IdleTime, " 8 s", kIdleTime, 8, "x 1.0 s = 8.0 s"},
        // The drops field is read up to 15 characters, the others up to 63.
        {SettingField::DropCount, "123456789012345678", kDropNr, 2249056121, nullptr},
        {SettingField::PressDuration, "123456789012345678", kDropNr, 2788225870,
         "x 1.0 s = 2788225870.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view().type(c.field, "7");
        view().type(c.field, c.text);
        EXPECT_EQ(c.value(edited()), c.expected);
        if (c.shown != nullptr) {
            EXPECT_EQ(view().duration(c.field), c.shown);
        }
    }
}

// Leaving an emptied field refills it from the device copy: the field shows
// the device's value, the edit takes it and the display beside it follows.
TEST_F(FieldEditingTest, EmptiedFieldIsRefilledWhenLeft) {
    context().deviceSettings.dropNr = 30;
    context().deviceSettings.leadTime = 7;
    context().deviceSettings.intervalDispense = 20;
    context().deviceSettings.interval = 100;
    const struct {
        SettingField field;
        ValueOf value;
        const char* refilled;
        int64_t expected;
        const char* shown;
    } cases[] = {
        {SettingField::PressDuration, kDropNr, "30", 30, "x 1.0 s = 30.0 s"},
        {SettingField::ManualLeadTime, kLeadTime, "7", 7, "x 1.0 s = 7.0 s"},
        {SettingField::IntervalLeadTime, kLeadTime, "7", 7, "x 1.0 s = 7.0 s"},
        {SettingField::IntervalDispense, kIntervalDispense, "20", 20, "x 1.0 s = 20.0 s"},
        {SettingField::IdleTime, kIdleTime, "73", 73, "x 1.0 s = 73.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        view().type(c.field, "5");
        view().type(c.field, "");
        model().leaveField(c.field, "");
        EXPECT_EQ(view().field(c.field), c.refilled);
        EXPECT_EQ(c.value(edited()), c.expected);
        EXPECT_EQ(view().duration(c.field), c.shown);
    }
}

// A zero is a value, not an empty field; the drop count is never refilled.
TEST_F(FieldEditingTest, FieldHoldingZeroOrTheDropCountIsNotRefilled) {
    context().deviceSettings.dropNr = 30;
    view().type(SettingField::PressDuration, "0");
    model().leaveField(SettingField::PressDuration, "0");
    EXPECT_EQ(view().field(SettingField::PressDuration), "0");
    EXPECT_EQ(edited().dropNr, 0u);

    view().type(SettingField::DropCount, "");
    const size_t before = view().calls().size();
    model().leaveField(SettingField::DropCount, "");
    EXPECT_EQ(view().calls().size(), before);
    EXPECT_EQ(view().field(SettingField::DropCount), "");
    EXPECT_EQ(edited().dropNr, 0u);
}

// Whichever lead-time field is left hands its text, after any refill, to the
// other, whose display and the interval total then follow.
TEST_F(FieldEditingTest, LeadTimeFieldsAreKeptEqual) {
    context().deviceSettings.leadTime = 7;
    const struct {
        SettingField from;
        SettingField to;
        const char* typed;
        const char* shown;
        const char* duration;
    } cases[] = {
        {SettingField::ManualLeadTime, SettingField::IntervalLeadTime, "45", "45",
         "x 1.0 s = 45.0 s"},
        {SettingField::IntervalLeadTime, SettingField::ManualLeadTime, "9", "9", "x 1.0 s = 9.0 s"},
        {SettingField::ManualLeadTime, SettingField::IntervalLeadTime, "", "7", "x 1.0 s = 7.0 s"},
        {SettingField::IntervalLeadTime, SettingField::ManualLeadTime, "", "7", "x 1.0 s = 7.0 s"},
    };
    view().type(SettingField::IntervalDispense, "20");
    view().type(SettingField::IdleTime, "30");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " from " + std::to_string(static_cast<int>(c.from)));
        view().type(c.to, "1");
        view().type(c.from, c.typed);
        model().leaveField(c.from, c.typed);
        EXPECT_EQ(view().field(c.from), c.shown);
        EXPECT_EQ(view().field(c.to), c.shown);
        EXPECT_EQ(view().duration(c.to), c.duration);
        EXPECT_EQ(std::to_string(edited().leadTime), c.shown);
        EXPECT_EQ(edited().interval, 50u + edited().leadTime);
        EXPECT_EQ(view().intervalTotal(), std::to_string(edited().interval) + ".0 s");
    }
}

// The interval's total and its lamp; the lamp is interval mode's, so in the
// other drop modes the model leaves it as it is.
TEST_F(FieldEditingTest, IntervalTotalAndLampAtTheRangeBorders) {
    const struct {
        int32_t dropMode;
        const char* dispense;
        const char* idle;
        const char* lead;
        uint32_t interval;
        const char* total;
        std::optional<IntervalLamp> lamp;
    } cases[] = {
        {2, "0", "0", "0", 0, "0.0 s", IntervalLamp::Invalid},
        {2, "1", "0", "0", 1, "1.0 s", IntervalLamp::Valid},
        {2, "5990", "5", "5", 6000, "6000.0 s", IntervalLamp::Valid},
        {2, "5990", "6", "5", 6001, "6001.0 s", IntervalLamp::Invalid},
        {2, "5", "-10", "5", 0, "0.0 s", IntervalLamp::Invalid},
        {2, "1", "-1", "1", 1, "1.0 s", IntervalLamp::Valid},
        {2, "0", "-1", "0", 4294967295u, "4294967295.0 s", IntervalLamp::Invalid},
        {1, "5990", "6", "5", 6001, "6001.0 s", std::nullopt},
        {0, "0", "0", "0", 0, "0.0 s", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        context().editSettings.dropMode = DropMode{c.dropMode};
        const long lampsBefore = callsOf("showInterval");
        view().type(SettingField::IntervalDispense, c.dispense);
        view().type(SettingField::IdleTime, c.idle);
        view().type(SettingField::IntervalLeadTime, c.lead);
        EXPECT_EQ(edited().interval, c.interval);
        EXPECT_EQ(view().intervalTotal(), c.total);
        if (c.lamp) {
            EXPECT_EQ(view().interval(), c.lamp);
        } else {
            EXPECT_EQ(callsOf("showInterval"), lampsBefore);
        }
    }
}

// A time base changes the seconds shown, never a unit count; the lamp and the
// counter display are not its to touch.
TEST_F(FieldEditingTest, TimeBaseRescalesEveryDisplay) {
    context().editSettings.dropMode = DropMode::Interval;
    view().type(SettingField::PressDuration, "25");
    view().type(SettingField::ManualLeadTime, "10");
    view().type(SettingField::IntervalLeadTime, "10");
    view().type(SettingField::IntervalDispense, "20");
    view().type(SettingField::IdleTime, "-3");

    const struct {
        TimeBase choice;
        double timeBase;
        const char* press;
        const char* lead;
        const char* dispense;
        const char* idle;
        const char* total;
    } cases[] = {
        {TimeBase::TenthOfSecond, 0.1, "x 0.1 s = 2.5 s", "x 0.1 s = 1.0 s", "x 0.1 s = 2.0 s",
         "x 0.1 s = -0.3 s", "2.7 s"},
        {TimeBase::OneSecond, 1.0, "x 1.0 s = 25.0 s", "x 1.0 s = 10.0 s", "x 1.0 s = 20.0 s",
         "x 1.0 s = -3.0 s", "27.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeBase);
        const long lampsBefore = callsOf("showInterval");
        const long counterTimesBefore = callsOf("showCounterTime");
        model().selectTimeBase(c.choice);
        EXPECT_EQ(edited().timeBase, c.timeBase);
        EXPECT_EQ(view().duration(SettingField::PressDuration), c.press);
        EXPECT_EQ(view().duration(SettingField::ManualLeadTime), c.lead);
        EXPECT_EQ(view().duration(SettingField::IntervalLeadTime), c.lead);
        EXPECT_EQ(view().duration(SettingField::IntervalDispense), c.dispense);
        EXPECT_EQ(view().duration(SettingField::IdleTime), c.idle);
        EXPECT_EQ(view().intervalTotal(), c.total);
        EXPECT_EQ(edited().dropNr, 25u);
        EXPECT_EQ(edited().leadTime, 10u);
        EXPECT_EQ(edited().intervalDispense, 20u);
        EXPECT_EQ(edited().idleTime, -3);
        EXPECT_EQ(edited().interval, 27u);
        EXPECT_EQ(callsOf("showInterval"), lampsBefore);
        EXPECT_EQ(callsOf("showCounterTime"), counterTimesBefore);
    }
}

// The refresh recomputes the interval from the parts without reading a field.
TEST_F(FieldEditingTest, RefreshRecomputesTheIntervalFromItsParts) {
    view().type(SettingField::IdleTime, "999");
    context().editSettings.timeBase = 0.0;
    context().editSettings.leadTime = 3;
    context().editSettings.intervalDispense = 4;
    context().editSettings.idleTime = 5;
    context().editSettings.interval = 1000;
    refreshCalculatedDisplays(context(), view());
    EXPECT_EQ(edited().interval, 12u);
    EXPECT_EQ(view().duration(SettingField::IdleTime), "x 0.0 s = 0.0 s");
    EXPECT_EQ(view().intervalTotal(), "0.0 s");
    EXPECT_EQ(view().field(SettingField::IdleTime), "999");
}

} // namespace
