#include "window/SettingFieldRows.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Each field edits a setting its panel's drop mode uses, so that Send checks
// it by the range the device takes there, never by the record's wide one.
TEST(SettingFieldRowsTest, EachFieldEditsASettingItsDropModeUses) {
    for (const SettingFieldRow& row : settingFieldRows()) {
        SCOPED_TRACE(static_cast<int>(row.field));
        EXPECT_TRUE(usedInDropMode(settingsField(row.key), row.dropMode));
    }
}

// Two fields of one setting name each other, each in another panel.
TEST(SettingFieldRowsTest, TwinFieldsShareOneSettingAcrossPanels) {
    for (const SettingFieldRow& row : settingFieldRows()) {
        if (!row.twin) {
            continue;
        }
        const SettingFieldRow& twin = settingFieldRow(*row.twin);
        EXPECT_EQ(twin.twin, row.field);
        EXPECT_EQ(twin.key, row.key);
        EXPECT_NE(twin.dropMode, row.dropMode);
    }
}

// A field's value reads back as it was set, through its member of the
// record, for the ends of the member's type; a text parses into the same
// member, and a text without a number leaves it alone.
TEST(SettingFieldRowsTest, ValuesRoundTripThroughTheirMember) {
    const struct {
        SettingField field;
        int64_t low;
        int64_t high;
    } cases[] = {
        {SettingField::DropCount, 0, std::numeric_limits<uint32_t>::max()},
        {SettingField::PressDuration, 0, std::numeric_limits<uint32_t>::max()},
        {SettingField::ManualLeadTime, 0, std::numeric_limits<uint32_t>::max()},
        {SettingField::IntervalLeadTime, 0, std::numeric_limits<uint32_t>::max()},
        {SettingField::IntervalDispense, 0, std::numeric_limits<uint32_t>::max()},
        {SettingField::IdleTime, std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        const FieldValue& value = settingFieldRow(c.field).value;
        EditedSettings settings;
        for (const int64_t end : {c.low, c.high}) {
            value.set(settings, end);
            EXPECT_EQ(value.get(settings), end);
        }
        ASSERT_TRUE(value.parse("42", settings));
        EXPECT_EQ(value.get(settings), 42);
        EXPECT_FALSE(value.parse("x", settings));
        EXPECT_EQ(value.get(settings), 42);
    }
}

// The device's copy as the fields show it holds the idling time its
// interval leaves.
TEST(SettingFieldRowsTest, DeviceCopyShowsTheIdlingTimeItsIntervalLeaves) {
    DeviceSettings device;
    device.interval = 20;
    device.intervalDispense = 5;
    device.leadTime = 3;
    EXPECT_EQ(settingFieldRow(SettingField::IdleTime).value.get(asShown(device)), 12);
    device.interval = 2;
    EXPECT_EQ(settingFieldRow(SettingField::IdleTime).value.get(asShown(device)), -6);
}

} // namespace
