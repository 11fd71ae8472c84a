#include "device/ConfigurationDifference.h"

#include "device/Protocol.h"

namespace {

double valueOf(SettingsKey key, const DeviceSettings& settings) {
    switch (key) {
    case SettingsKey::OperatingMode:
        return settings.operatingMode;
    case SettingsKey::DropMode:
        return settings.dropMode;
    case SettingsKey::DropNr:
        return settings.dropNr;
    case SettingsKey::LeadTime:
        return settings.leadTime;
    case SettingsKey::IntervalDispense:
        return settings.intervalDispense;
    case SettingsKey::IdleTime:
        return idleTimeOf(settings);
    case SettingsKey::Interval:
        return settings.interval;
    case SettingsKey::TimeBase:
        return settings.timeBase;
    case SettingsKey::InitSystem:
        return settings.initSystem;
    case SettingsKey::InitTime:
        return settings.initTime;
    case SettingsKey::KeyMode:
        break;
    }
    return settings.keyMode;
}

// Interval and idling time are one setting: the document's interval when it
// gives one, which then agrees with its idling time.
bool compared(SettingsKey key, const ConfigurationDocument& document) {
    if (!document.has(key)) {
        return false;
    }
    return key != SettingsKey::IdleTime || !document.has(SettingsKey::Interval);
}

} // namespace

KeyTransfer keyTransfer(SettingsKey key, int32_t dropMode, double firmwareVersion) {
    const bool manual = dropMode == 1;
    const bool interval = dropMode == 2;
    bool used = true;
    switch (key) {
    case SettingsKey::OperatingMode:
    case SettingsKey::InitSystem:
        break;
    case SettingsKey::InitTime:
        return KeyTransfer::NeverSent;
    case SettingsKey::KeyMode:
        return protocol::exchangesKeyMode(firmwareVersion) ? KeyTransfer::Sent
                                                           : KeyTransfer::NotInFirmware;
    case SettingsKey::DropNr:
        used = dropMode == 0 || manual;
        break;
    case SettingsKey::DropMode:
    case SettingsKey::LeadTime:
    case SettingsKey::TimeBase:
        used = manual || interval;
        break;
    case SettingsKey::IntervalDispense:
    case SettingsKey::IdleTime:
    case SettingsKey::Interval:
        used = interval;
        break;
    }
    return used ? KeyTransfer::Sent : KeyTransfer::UnusedInDropMode;
}

std::vector<SettingsDifference> configurationDifferences(const ConfigurationDocument& document,
                                                         const DeviceSettings& device,
                                                         double firmwareVersion) {
    std::vector<SettingsDifference> differences;
    for (const SettingsKey key : kSettingsKeys) {
        if (!compared(key, document) ||
            keyTransfer(key, document.settings.dropMode, firmwareVersion) != KeyTransfer::Sent) {
            continue;
        }
        const double wanted = valueOf(key, document.settings);
        const double found = valueOf(key, device);
        // A NaN time base fails this test too.
        if (!(wanted == found)) {
            differences.push_back(SettingsDifference{key, wanted, found});
        }
    }
    return differences;
}
