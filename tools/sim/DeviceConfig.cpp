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

std::int32_t DeviceConfig::*integerParameter(std::string_view keyword) {
    const struct {
        std::string_view keyword;
        std::int32_t DeviceConfig::*member;
    } parameters[] = {
        {"dropnr", &DeviceConfig::dropNr},         {"dropmode", &DeviceConfig::dropMode},
        {"leadtime", &DeviceConfig::leadTime},     {"operatingmode", &DeviceConfig::operatingMode},
        {"initsystem", &DeviceConfig::initSystem}, {"inittime", &DeviceConfig::initTime},
        {"keymode", &DeviceConfig::keyMode},
    };
    for (const auto& parameter : parameters) {
        if (parameter.keyword == keyword) {
            return parameter.member;
        }
    }
    return nullptr;
}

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
        const auto member = integerParameter(keyword);
        const auto value = parseInt32(first);
        if (member && value) {
            config.*member = *value;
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
