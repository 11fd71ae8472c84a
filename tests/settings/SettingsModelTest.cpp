#include "settings/SettingsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Idle time and interval are derived in 32-bit wrap-around arithmetic.
TEST(SettingsModelTest, IdleTimeAndIntervalWrapAround) {
    const struct {
        uint32_t interval;
        uint32_t dispense;
        uint32_t lead;
        int32_t idle;
    } fromDevice[] = {
        {100, 20, 10, 70}, {10, 20, 5, -15},        {0, 0, 0, 0},
        {0, 1, 0, -1},     {4294967295u, 0, 0, -1}, {2147483648u, 0, 0, INT32_MIN},
    };
    for (const auto& c : fromDevice) {
        SCOPED_TRACE(c.interval);
        DeviceSettings device;
        device.interval = c.interval;
        device.intervalDispense = c.dispense;
        device.leadTime = c.lead;
        EXPECT_EQ(idleTimeOf(device), c.idle);
    }

    const struct {
        int32_t idle;
        uint32_t dispense;
        uint32_t lead;
        uint32_t interval;
    } intoInterval[] = {
        {70, 20, 10, 100},       {-15, 20, 5, 10},
        {-1, 0, 0, 4294967295u}, {INT32_MAX, 1, 0, 2147483648u},
        {-1, 1, 0, 0},           {1, 4294967295u, 4294967295u, 4294967295u},
    };
    for (const auto& c : intoInterval) {
        SCOPED_TRACE(c.idle);
        DeviceSettings edit;
        edit.intervalDispense = c.dispense;
        edit.leadTime = c.lead;
        EXPECT_EQ(intervalOf(c.idle, edit.intervalDispense, edit.leadTime), c.interval);
    }
}

TEST(SettingsModelTest, IntervalValidityAndTimeBaseIdentity) {
    const struct {
        uint32_t interval;
        bool valid;
    } intervals[] = {
        {0, false}, {1, true}, {6000, true}, {6001, false}, {4294967295u, false},
    };
    for (const auto& c : intervals) {
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(intervalValid(c.interval), c.valid);
    }

    const struct {
        double timeBase;
        bool is1s;
        bool is100ms;
    } timeBases[] = {
        {1.0, true, false},           {0.1, false, true},        {1.0 / 10.0, false, true},
        {0.1f, false, false},         {0.3 - 0.2, false, false}, {0.0, false, false},
        {std::nan(""), false, false},
    };
    for (const auto& c : timeBases) {
        SCOPED_TRACE(c.timeBase);
        EXPECT_EQ(timeBaseOf(c.timeBase) == TimeBase::OneSecond, c.is1s);
        EXPECT_EQ(timeBaseOf(c.timeBase) == TimeBase::TenthOfSecond, c.is100ms);
    }
}

TEST(SettingsModelTest, DisplaysShowTimeBaseAndSeconds) {
    char buffer[64];
    const struct {
        const char* expected;
        void (*format)(char*);
    } cases[] = {
        {"x 0.1 s = 2.5 s", [](char* b) { formatUnsignedDuration(b, 64, 25, 0.1); }},
        {"x 1.0 s = 600.0 s", [](char* b) { formatUnsignedDuration(b, 64, 600, 1.0); }},
        {"x 0.0 s = 0.0 s", [](char* b) { formatUnsignedDuration(b, 64, 25, 0.0); }},
        {"x 0.1 s = 429496729.5 s",
         [](char* b) { formatUnsignedDuration(b, 64, 4294967295u, 0.1); }},
        {"x 1.0 s = -15.0 s", [](char* b) { formatSignedDuration(b, 64, -15, 1.0); }},
        {"x 0.1 s = -214748364.8 s", [](char* b) { formatSignedDuration(b, 64, INT32_MIN, 0.1); }},
        {"600.0 s", [](char* b) { formatTotal(b, 64, 6000, 0.1); }},
        {"0.0 s", [](char* b) { formatTotal(b, 64, 100, 0.0); }},
        {"x nan s = nan s", [](char* b) { formatUnsignedDuration(b, 64, 1, std::nan("")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        c.format(buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
}

// A time base of 1e308 from a device gives a 300-digit number: the display is
// cut inside its buffer.
TEST(SettingsModelTest, AbsurdTimeBaseIsCutToTheBuffer) {
    char storage[80];
    std::memset(storage, '#', sizeof storage);
    formatUnsignedDuration(storage, 64, 6000, 1e308);
    EXPECT_EQ(std::strlen(storage), 63u);
    EXPECT_EQ(std::strncmp(storage, "x 1000", 6), 0);
    EXPECT_EQ(storage[64], '#');

    std::memset(storage, '#', sizeof storage);
    formatTotal(storage, 16, 1, std::numeric_limits<double>::max());
    EXPECT_EQ(std::strlen(storage), 15u);
    EXPECT_EQ(storage[16], '#');
}

} // namespace
