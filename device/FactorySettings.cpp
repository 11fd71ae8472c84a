#include "device/FactorySettings.h"

#include "device/Protocol.h"
#include "settings/SettingsFields.h"

namespace device {

DeviceSettings factorySettings(OperatingMode operatingMode) {
    DeviceSettings settings;
    settings.operatingMode = operatingMode;
    settings.dropMode =
        operatingMode == OperatingMode::Upright ? DropMode::Drops : DropMode::Manual;
    settings.dropNr = 10;
    settings.interval = 20;
    settings.intervalDispense = 5;
    settings.leadTime = 2;
    settings.initSystem = 0;
    settings.initTime = 30;
    settings.keyMode = KeyMode::FunctionOnLedOff;
    settings.timeBase = 1.0;
    return settings;
}

FactoryResetCheck checkFactoryReset(const std::string& versionBefore,
                                    const std::string& versionAfter, const DeviceSettings& after,
                                    double firmwareVersion) {
    FactoryResetCheck check;
    check.versionBefore = versionBefore;
    check.versionAfter = versionAfter;
    check.otherDevice = versionAfter != versionBefore;
    const DeviceSettings factory = factorySettings(after.operatingMode);
    for (const SettingsKey key : kSettingsKeys) {
        // The type stays as the hardware has it, and the idling time is only
        // the interval's remainder, which the interval compares.
        if (key == SettingsKey::OperatingMode || key == SettingsKey::IdleTime ||
            (key == SettingsKey::KeyMode && !protocol::exchangesKeyMode(firmwareVersion))) {
            continue;
        }
        const FieldAccess& access = settingsField(key).access;
        const double wanted = access.get(factory);
        const double found = access.get(after);
        if (!(wanted == found)) {
            check.notFactory.push_back(SettingsDifference{key, wanted, found});
        }
    }
    return check;
}

} // namespace device
