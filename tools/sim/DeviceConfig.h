#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The ten parameters the device keeps, with their factory values. Every
// integer is what the device answers with "%d"; durations are counts of
// time-base units, except initTime, which is whole seconds.
struct DeviceConfig {
    std::int32_t dropNr = 10;
    std::int32_t dropMode = 1;
    std::int32_t interval = 20;
    std::int32_t intervalDispense = 5;
    std::int32_t leadTime = 2;
    std::int32_t operatingMode = 1;
    std::int32_t initSystem = 0;
    std::int32_t initTime = 30;
    std::int32_t keyMode = 1;
    double timeBase = 1.0;

    bool operator==(const DeviceConfig&) const = default;
};

// The parameter that a keyword of the state file and of the control commands
// names, where it is one integer ("dropnr", "dropmode", ...); nothing for
// "interval" and "timebase", which are not, and for any other word.
std::int32_t DeviceConfig::*integerParameter(std::string_view keyword);

// The factory configuration of a device of the given type. A factory reset
// keeps the device type, because it is a property of the hardware (only the
// upright device has a drop sensor); the drop mode follows it: drops for the
// upright device, manual for the inverse one.
DeviceConfig factoryConfig(std::int32_t operatingMode);

// The text of a state file: one "keyword value" line per parameter.
std::string configText(const DeviceConfig& config);
// Reads such a text; a line that is unknown or unparsable keeps the factory
// value of its parameter. Gives nothing when no parameter was read at all.
std::optional<DeviceConfig> parseConfigText(const std::string& text);

// Writes the state file atomically (a temporary file renamed over it), so a
// simulator killed while saving leaves the previous configuration intact.
bool writeConfigFile(const std::string& path, const DeviceConfig& config);
std::optional<DeviceConfig> readConfigFile(const std::string& path);

} // namespace sim
