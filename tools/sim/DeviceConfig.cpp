#include "sim/DeviceConfig.h"

#include "sim/NumberText.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace sim {

namespace {

std::optional<std::int32_t> parseInt32(const std::string& text) {
    const auto value = parseInteger(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

} // namespace

DeviceConfig factoryConfig(std::int32_t operatingMode) {
    DeviceConfig config;
    config.operatingMode = operatingMode;
    config.dropMode = operatingMode == 0 ? 0 : 1;
    return config;
}

std::string configText(const DeviceConfig& config) {
    std::string text;
    text += "dropnr " + formatInteger(config.dropNr) + "\n";
    text += "dropmode " + formatInteger(config.dropMode) + "\n";
    text += "interval " + formatInteger(config.interval) + " " +
            formatInteger(config.intervalDispense) + "\n";
    text += "leadtime " + formatInteger(config.leadTime) + "\n";
    text += "operatingmode " + formatInteger(config.operatingMode) + "\n";
    text += "initsystem " + formatInteger(config.initSystem) + "\n";
    text += "inittime " + formatInteger(config.initTime) + "\n";
    text += "keymode " + formatInteger(config.keyMode) + "\n";
    text += "timebase " + formatReal(config.timeBase) + "\n";
    return text;
}

std::optional<DeviceConfig> parseConfigText(const std::string& text) {
    DeviceConfig config;
    bool any = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword, first, second;
        words >> keyword >> first >> second;
        if (keyword == "timebase") {
            if (const auto value = parseReal(first)) {
                config.timeBase = *value;
                any = true;
            }
            continue;
        }
        if (keyword == "interval") {
            const auto total = parseInt32(first);
            const auto dispense = parseInt32(second);
            if (total && dispense) {
                config.interval = *total;
                config.intervalDispense = *dispense;
                any = true;
            }
            continue;
        }
        std::int32_t* target = nullptr;
        if (keyword == "dropnr") {
            target = &config.dropNr;
        } else if (keyword == "dropmode") {
            target = &config.dropMode;
        } else if (keyword == "leadtime") {
            target = &config.leadTime;
        } else if (keyword == "operatingmode") {
            target = &config.operatingMode;
        } else if (keyword == "initsystem") {
            target = &config.initSystem;
        } else if (keyword == "inittime") {
            target = &config.initTime;
        } else if (keyword == "keymode") {
            target = &config.keyMode;
        }
        const auto value = parseInt32(first);
        if (target && value) {
            *target = *value;
            any = true;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    return config;
}

bool writeConfigFile(const std::string& path, const DeviceConfig& config) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << configText(config);
        out.flush();
        if (!out) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::optional<DeviceConfig> readConfigFile(const std::string& path) {
    // A state file is a few hundred bytes; the bound keeps a wrong path (a
    // device, a huge file) from stalling the start.
    constexpr std::streamsize maxStateFileSize = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(maxStateFileSize), '\0');
    in.read(text.data(), maxStateFileSize);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseConfigText(text);
}

} // namespace sim
