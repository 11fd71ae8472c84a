#include "support/RecordingView.h"
#include "window/TextTable.h"
#include "window/WindowModel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Typed = std::vector<std::pair<SettingField, const char*>>;

// Settings that pass every check of their drop mode, typed into a model with
// a recording view and no device: Send checks them before anything goes out.
class SettingsTransferTest : public ::testing::Test {
protected:
    SettingsTransferTest() { view_.attach(model_); }

    void prepare(OperatingMode operatingMode, DropMode dropMode, double timeBase) {
        EditedSettings& edit = model_.context().editSettings;
        edit.operatingMode = operatingMode;
        edit.dropMode = dropMode;
        edit.timeBase = timeBase;
        const Typed fitting = {
            {SettingField::DropCount, "5"},        {SettingField::PressDuration, "25"},
            {SettingField::ManualLeadTime, "3"},   {SettingField::IntervalLeadTime, "3"},
            {SettingField::IntervalDispense, "4"}, {SettingField::IdleTime, "10"},
        };
        type(fitting);
    }
    void type(const Typed& typed) {
        for (const auto& [field, text] : typed) {
            view_.type(field, text);
        }
    }

    RecordingView view_;
    WindowModel model_{view_};
};

// When several values fail at once, the operator is told of the first in a
// fixed order: the drop number, the time base the durations count in, the
// drop mode's other fields in the window's order, then the interval they
// make. Each language says it in its own words.
TEST_F(SettingsTransferTest, FirstFailingCheckInTheirOrderIsTold) {
    // A time base whose command does not fit its buffer.
    constexpr double kHugeTimeBase = 1e50;
    const struct {
        const char* name;
        OperatingMode operatingMode;
        DropMode dropMode;
        double timeBase;
        Typed typed;
        TextId message;
    } cases[] = {
        {"drop count before everything",
         OperatingMode::Upright,
         DropMode::Drops,
         1.0,
         {{SettingField::DropCount, "0"}},
         TXT_ERR_DROPS_PER_PRESS},
        {"press duration before the time base",
         OperatingMode::Inverse,
         DropMode::Manual,
         kHugeTimeBase,
         {{SettingField::PressDuration, "6001"}},
         TXT_ERR_DURATION_PER_PRESS},
        {"time base before the lead time",
         OperatingMode::Inverse,
         DropMode::Manual,
         kHugeTimeBase,
         {{SettingField::ManualLeadTime, "601"}},
         TXT_ERR_TIME_BASE},
        {"time base before the interval's fields",
         OperatingMode::Inverse,
         DropMode::Interval,
         kHugeTimeBase,
         {{SettingField::IntervalLeadTime, "601"}, {SettingField::IdleTime, "0"}},
         TXT_ERR_TIME_BASE},
        {"lead time before the dispensing",
         OperatingMode::Inverse,
         DropMode::Interval,
         1.0,
         {{SettingField::IntervalLeadTime, "601"}, {SettingField::IntervalDispense, "0"}},
         TXT_ERR_LEAD_TIME},
        {"dispensing before the idling",
         OperatingMode::Inverse,
         DropMode::Interval,
         1.0,
         {{SettingField::IntervalDispense, "0"}, {SettingField::IdleTime, "0"}},
         TXT_ERR_DURATION_PER_INTERVAL},
        {"idling before the interval",
         OperatingMode::Inverse,
         DropMode::Interval,
         0.1,
         {{SettingField::IntervalDispense, "6000"}, {SettingField::IdleTime, "0"}},
         TXT_ERR_IDLING_TIME},
        {"the interval last, in the time base's words",
         OperatingMode::Inverse,
         DropMode::Interval,
         0.1,
         {{SettingField::IntervalDispense, "6000"}, {SettingField::IdleTime, "1"}},
         TXT_ERR_INTERVAL_100MS},
        // The other panel's fields are not Send's: a lead time out of range in
        // the interval panel stops no manual transfer, and the press duration
        // none of the upright type.
        {"only the drop mode's panel",
         OperatingMode::Inverse,
         DropMode::Manual,
         1.0,
         {{SettingField::IntervalLeadTime, "601"}, {SettingField::ManualLeadTime, "601"}},
         TXT_ERR_LEAD_TIME},
        // A device reporting the upright type in manual mode: the drop count
        // is the upright type's, the lead time the drop mode's.
        {"upright type in manual mode",
         OperatingMode::Upright,
         DropMode::Manual,
         1.0,
         {{SettingField::PressDuration, "0"}, {SettingField::ManualLeadTime, "601"}},
         TXT_ERR_LEAD_TIME},
    };
    for (const int language : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == 0 ? ", English" : ", German"));
            model_.setLanguage(language);
            prepare(c.operatingMode, c.dropMode, c.timeBase);
            type(c.typed);
            const size_t before = view_.messages().size();

            model_.send();

            ASSERT_EQ(view_.messages().size(), before + 1);
            EXPECT_EQ(view_.messages().back().title, textIn(language, TXT_INVALID_CONFIGURATION));
            EXPECT_EQ(view_.messages().back().text, textIn(language, c.message));
        }
    }
}

} // namespace
