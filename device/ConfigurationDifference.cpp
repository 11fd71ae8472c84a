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

} // namespace

KeyTransfer keyTransfer(SettingsKey key, int32_t dropMode, double firmwareVersion) {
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
        const FieldAccess& access = settingsField(key).access;
        const double wanted = access.get(document.settings);
        const double found = access.get(device);
        // A NaN time base fails this test too.
        if (!(wanted == found)) {
            differences.push_back(SettingsDifference{key, wanted, found});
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
