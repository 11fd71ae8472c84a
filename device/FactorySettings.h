#pragma once

#include "device/ConfigurationDifference.h"
#include "settings/SettingsModel.h"

#include <cstdint>
#include <string>
#include <vector>

// What a device holds after "!firmwaredefaults 1", and the check of a
// read-back after that command, which the window's service panel and the
// command line's factory-reset share: a reset is only reported done when the
// same device answers afterwards and holds the factory settings.
namespace device {

// The factory settings of a device of a type: 10 drops or units per press, an
// interval of 20 units with 5 units dispensing and a lead time of 2 (13 idle),
// system initialisation off, initialisation time 30 s, key mode 1 (function
// on, LED off), time base 1.0 s. The type is the hardware's and stays; the
// drop mode follows it, drops for the upright device, manual for any other.
DeviceSettings factorySettings(OperatingMode operatingMode);

// What a read-back after the factory command found that is not so.
struct FactoryResetCheck {
    // The version lines read before the command and after the restart.
    std::string versionBefore;
    std::string versionAfter;
    // The version line differs from the one before: another device answers.
    bool otherDevice = false;
    // The settings that are not at their factory values (document: the
    // factory value, device: what the device holds), in the document's key
    // order; the key mode only of firmware that exchanges it, never the
    // device type.
    std::vector<SettingsDifference> notFactory;

    bool restored() const { return !otherDevice && notFactory.empty(); }
};

// versionBefore and versionAfter are the version lines read before the
// command and after the restart; after and firmwareVersion what the read-back
// after the restart gave.
FactoryResetCheck checkFactoryReset(const std::string& versionBefore,
                                    const std::string& versionAfter, const DeviceSettings& after,
                                    double firmwareVersion);

} // namespace device
