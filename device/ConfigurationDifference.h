#pragma once

#include "settings/ConfigurationCheck.h"
#include "settings/ConfigurationDocument.h"

#include <cstdint>
#include <optional>
#include <vector>

// Whether a transfer of settings in a drop mode gives a device one setting,
// and if not, why. It follows the transfer plan: the fields the drop mode
// uses (an upright device in drop mode 0 gets no drop mode, since its type
// decides it), the interval as interval or idling time, the key mode only to
// firmware that exchanges it, and never the initialisation time.
enum class KeyTransfer {
    Sent,
    // The drop mode does not use the setting.
    UnusedInDropMode,
    // The device reports the setting and never takes it.
    NeverSent,
    // The firmware has no such setting.
    NotInFirmware,
};

KeyTransfer keyTransfer(SettingsKey key, DropMode dropMode, double firmwareVersion);

// A setting in which a device does not hold what a document says, by the
// document's key; idleTime holds the idling times.
struct SettingsDifference {
    SettingsKey key;
    double document;
    double device;

    bool operator==(const SettingsDifference&) const = default;
};

// The settings of the document in which the device's settings differ, in the
// document's key order: those a transfer of the document would send to a
// device with this firmware, and those the firmware does not have (the key
// mode before 1.07), which such a device holds only as the value its record
// keeps, 0, the value a document exported from it holds. A key the document
// leaves out is not compared; the interval is compared as the document gives
// it, as interval when it has one, else as idling time. Integers must be
// equal, the time base exactly equal (a NaN differs from everything).
std::vector<SettingsDifference> configurationDifferences(const ConfigurationDocument& document,
                                                         const DeviceSettings& device,
                                                         double firmwareVersion);

// The first difference above in a setting that the firmware does not have: no
// transfer can give it to the device, so the device can never hold the
// document. apply refuses such a document before it sends anything; diff
// reports the difference as any other.
std::optional<SettingsDifference> differenceBeyondFirmware(const ConfigurationDocument& document,
                                                           const DeviceSettings& device,
                                                           double firmwareVersion);

// The settings a transfer of sent gives a device with this firmware in which
// the device's settings differ, in the document's key order: every setting the
// transfer sends in sent's drop mode, the interval as interval (which holds
// the idling time). The window's read-back after Send and Save compares so.
std::vector<SettingsDifference> transferDifferences(const DeviceSettings& sent,
                                                    const DeviceSettings& device,
                                                    double firmwareVersion);
