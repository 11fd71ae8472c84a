#include "settings/DeviceModes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Each mode's value is the number the device says and takes on the wire
// ("\r!dropmode 2\r" is the interval mode), and every other number stays as it
// came: known to no rule, yet kept, so that a record holds what the device
// replied.
TEST(DeviceModesTest, ModesAreTheDevicesNumbersAndOthersStayAsTheyCame) {
    const struct {
        int32_t number;
        bool operatingMode;
        bool dropMode;
        bool keyMode;
    } cases[] = {
        {0, true, true, true},
        {1, true, true, true},
        {2, false, true, true},
        {3, false, false, true},
        {4, false, false, false},
        {-1, false, false, false},
        {std::numeric_limits<int32_t>::max(), false, false, false},
        {std::numeric_limits<int32_t>::min(), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(isKnown(OperatingMode{c.number}), c.operatingMode);
        EXPECT_EQ(isKnown(DropMode{c.number}), c.dropMode);
        EXPECT_EQ(isKnown(KeyMode{c.number}), c.keyMode);
        EXPECT_EQ(deviceNumber(OperatingMode{c.number}), c.number);
        EXPECT_EQ(deviceNumber(DropMode{c.number}), c.number);
        EXPECT_EQ(deviceNumber(KeyMode{c.number}), c.number);
    }

    EXPECT_EQ(deviceNumber(OperatingMode::Upright), 0);
    EXPECT_EQ(deviceNumber(OperatingMode::Inverse), 1);
    EXPECT_EQ(deviceNumber(DropMode::Drops), 0);
    EXPECT_EQ(deviceNumber(DropMode::Manual), 1);
    EXPECT_EQ(deviceNumber(DropMode::Interval), 2);
    EXPECT_EQ(deviceNumber(KeyMode::FunctionOffLedOff), 0);
    EXPECT_EQ(deviceNumber(KeyMode::FunctionOnLedOff), 1);
    EXPECT_EQ(deviceNumber(KeyMode::FunctionOffLedOn), 2);
    EXPECT_EQ(deviceNumber(KeyMode::FunctionOnLedOn), 3);
}

// The manual and interval modes dispense for a time and count time-base
// units; the drops mode counts drops, and a mode the device does not know
// counts neither.
TEST(DeviceModesTest, OnlyTheManualAndIntervalModesDispenseByDuration) {
    const struct {
        int32_t number;
        bool byDuration;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(dispensesByDuration(DropMode{c.number}), c.byDuration);
    }
}

// A time base is one of the two only by exact equality with 1.0 and the double
// nearest to 0.1; and each of the two gives back its own seconds per unit.
TEST(DeviceModesTest, TimeBasesAreNamedByExactSecondsPerUnit) {
    const struct {
        double secondsPerUnit;
        std::optional<TimeBase> timeBase;
    } cases[] = {
        {1.0, TimeBase::OneSecond},
        {0.1, TimeBase::TenthOfSecond},
        {1.0 / 10.0, TimeBase::TenthOfSecond},
        {0.1f, std::nullopt},
        {0.3 - 0.2, std::nullopt},
        {0.5, std::nullopt},
        {0.0, std::nullopt},
        {-1.0, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsPerUnit);
        EXPECT_EQ(timeBaseOf(c.secondsPerUnit), c.timeBase);
    }
    for (const TimeBase timeBase : {TimeBase::OneSecond, TimeBase::TenthOfSecond}) {
        EXPECT_EQ(timeBaseOf(secondsPerUnit(timeBase)), timeBase);
    }
    EXPECT_EQ(secondsPerUnit(TimeBase::OneSecond), 1.0);
    EXPECT_EQ(secondsPerUnit(TimeBase::TenthOfSecond), 0.1);
}
