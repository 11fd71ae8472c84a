#include "device/FactorySettings.h"

#include "settings/SettingsFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kVersion = "Nolvane Dispenser Firmware 1.07,HW2";

} // namespace

// A read-back after the factory command is only a restore when the same
// device answers and every setting the reset gives is at its factory value;
// each setting that is not is named with the factory value and the device's.
TEST(FactorySettingsTest, NamesEverySettingNotAtItsFactoryValueAndAnotherDevice) {
    const struct {
        const char* name;
        int32_t operatingMode;
        std::string versionAfter;
        double firmware;
        std::function<void(DeviceSettings&)> change;
        bool otherDevice;
        std::vector<SettingsDifference> notFactory;
    } cases[] = {
        {"inverse, restored", 1, kVersion, 1.07, [](DeviceSettings&) {}, false, {}},
        {"upright, restored", 0, kVersion, 1.07, [](DeviceSettings&) {}, false, {}},
        {"lead time kept",
         1,
         kVersion,
         1.07,
         [](DeviceSettings& s) { s.leadTime = 7; },
         false,
         {{SettingsKey::LeadTime, 2, 7}}},
        {"nothing reset",
         1,
         kVersion,
         1.07,
         [](DeviceSettings& s) {
             s.dropMode = DropMode::Interval;
             s.interval = 30;
             s.timeBase = 0.1;
             s.keyMode = KeyMode::FunctionOnLedOn;
         },
         false,
         {{SettingsKey::DropMode, 1, 2},
          {SettingsKey::Interval, 20, 30},
          {SettingsKey::TimeBase, 1.0, 0.1},
          {SettingsKey::KeyMode, 1, 3}}},
        {"upright left in manual mode",
         0,
         kVersion,
         1.07,
         [](DeviceSettings& s) { s.dropMode = DropMode::Manual; },
         false,
         {{SettingsKey::DropMode, 0, 1}}},
        {"key mode of firmware without one",
         1,
         kVersion,
         1.06,
         [](DeviceSettings& s) { s.keyMode = KeyMode::FunctionOnLedOn; },
         false,
         {}},
        {"another device",
         1,
         "Nolvane Dispenser Firmware 1.07,HW3",
         1.07,
         [](DeviceSettings&) {},
         true,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OperatingMode type{c.operatingMode};
        DeviceSettings after = device::factorySettings(type);
        EXPECT_EQ(after.operatingMode, type);
        c.change(after);
        const device::FactoryResetCheck check =
            device::checkFactoryReset(kVersion, c.versionAfter, after, c.firmware);
        EXPECT_EQ(check.otherDevice, c.otherDevice);
        EXPECT_EQ(check.notFactory, c.notFactory);
        EXPECT_EQ(check.restored(), !c.otherDevice && c.notFactory.empty());
    }
}
