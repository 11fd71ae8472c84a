#include "device/ConfigurationDifference.h"

#include "device/Protocol.h"
#include "settings/SettingsFields.h"

namespace {

// Interval and idling time are one setting: the document's interval when it
// gives one, which then agrees with its idling time.
bool compared(SettingsKey key, const ConfigurationDocument& document) {
    if (!document.has(key)) {
        return false;
    }
    return key != SettingsKey::IdleTime || !document.has(SettingsKey::Interval);
}

// The difference in one setting between what is wanted and what the device
// holds, if any. Integers must be equal, the time base exactly equal; a NaN
// time base differs from everything.
std::optional<SettingsDifference> differenceIn(SettingsKey key, const DeviceSettings& wanted,
                                               const DeviceSettings& device) {
    const FieldAccess& access = settingsField(key).access;
    const double wantedValue = access.get(wanted);
    const double deviceValue = access.get(device);
    if (wantedValue == deviceValue) {
        return std::nullopt;
    }
    return SettingsDifference{key, wantedValue, deviceValue};
}

} // namespace

KeyTransfer keyTransfer(SettingsKey key, DropMode dropMode, double firmwareVersion) {
    const SettingsField& field = settingsField(key);
    switch (field.sending) {
    case Sending::Always:
        return KeyTransfer::Sent;
    case Sending::InItsDropModes:
        return usedInDropMode(field, dropMode) ? KeyTransfer::Sent : KeyTransfer::UnusedInDropMode;
    case Sending::KeyModeFirmware:
        return protocol::exchangesKeyMode(firmwareVersion) ? KeyTransfer::Sent
                                                           : KeyTransfer::NotInFirmware;
    case Sending::Never:
        break;
    }
    return KeyTransfer::NeverSent;
}

std::vector<SettingsDifference> configurationDifferences(const ConfigurationDocument& document,
                                                         const DeviceSettings& device,
                                                         double firmwareVersion) {
    std::vector<SettingsDifference> differences;
    for (const SettingsKey key : kSettingsKeys) {
        const KeyTransfer transfer = keyTransfer(key, document.settings.dropMode, firmwareVersion);
        if (!compared(key, document) ||
            (transfer != KeyTransfer::Sent && transfer != KeyTransfer::NotInFirmware)) {
            continue;
        }
        if (const auto difference = differenceIn(key, document.settings, device)) {
            differences.push_back(*difference);
        }
    }
    return differences;
}

std::vector<SettingsDifference> transferDifferences(const DeviceSettings& sent,
                                                    const DeviceSettings& device,
                                                    double firmwareVersion) {
    std::vector<SettingsDifference> differences;
    for (const SettingsKey key : kSettingsKeys) {
        if (key == SettingsKey::IdleTime ||
            keyTransfer(key, sent.dropMode, firmwareVersion) != KeyTransfer::Sent) {
            continue;
        }
        if (const auto difference = differenceIn(key, sent, device)) {
            differences.push_back(*difference);
        }
    }
    return differences;
}

std::optional<SettingsDifference> differenceBeyondFirmware(const ConfigurationDocument& document,
                                                           const DeviceSettings& device,
                                                           double firmwareVersion) {
    for (const SettingsDifference& difference :
         configurationDifferences(document, device, firmwareVersion)) {
        if (keyTransfer(difference.key, document.settings.dropMode, firmwareVersion) ==
            KeyTransfer::NotInFirmware) {
            return difference;
        }
    }
    return std::nullopt;
}
