#include "sim/DeviceModel.h"

#include "sim/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace sim {

namespace {

// Highest drop or unit count the model works with. It keeps every conversion
// from double to integer defined, even for an absurd time base such as 1e-300,
// and is far beyond anything a run reaches.
constexpr double maxUnits = 9.0e15;
// Absorbs rounding in elapsed / period, so a moment that lies exactly on a
// drop or unit boundary counts that drop or unit.
constexpr double boundarySlack = 1e-9;

std::uint64_t wholeUnits(double units) {
    if (!(units > 0.0)) {
        return 0;
    }
    if (units >= maxUnits) {
        return static_cast<std::uint64_t>(maxUnits);
    }
    return static_cast<std::uint64_t>(std::floor(units + boundarySlack));
}

bool usableTimeBase(double timeBase) {
    return std::isfinite(timeBase) && timeBase > 0.0;
}

std::vector<std::string_view> splitWords(std::string_view text) {
    // Line feeds count as separators, so a terminal that ends its lines with
    // CR LF still reaches the device.
    constexpr std::string_view separators = " \t\n\v\f";
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t begin = text.find_first_not_of(separators, position);
        if (begin == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(separators, begin), text.size());
        words.push_back(text.substr(begin, end - begin));
        position = end;
    }
    return words;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    const auto value = parseInteger(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

// The one argument of a setting, when it is an integer within [low, high].
std::optional<std::int32_t> argumentIn(const std::vector<std::string_view>& arguments,
                                       std::int32_t low, std::int32_t high) {
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const auto value = parseInt32(arguments[0]);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// The device's interval must stay longer than lead time plus dispensing time,
// or the idling time would vanish.
bool intervalFits(std::int64_t interval, std::int64_t leadTime, std::int64_t dispense) {
    return interval > leadTime + dispense;
}

} // namespace

DeviceModel::DeviceModel(std::string versionReply, bool keyModeSupported,
                         const DeviceConfig& working, const DeviceConfig& saved)
    : versionReply_(std::move(versionReply)), keyModeSupported_(keyModeSupported),
      working_(working), saved_(saved) {}

std::optional<std::string> DeviceModel::execute(std::string_view command, double now) {
    advance(now);
    const auto words = splitWords(command);
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string_view first = words.front();
    std::optional<std::string> reply;
    if (first.front() == '?' && words.size() == 1) {
        reply = query(first.substr(1));
    } else if (first.front() == '!') {
        const std::vector<std::string_view> arguments(words.begin() + 1, words.end());
        if (!ignored_.contains(first)) {
            apply(first.substr(1), arguments, now);
        }
        if (first == "!save" && arguments.empty()) {
            reply = "OK";
        }
    }
    if (const auto replaced = replies_.find(first); replaced != replies_.end()) {
        return replaced->second;
    }
    return reply;
}

std::optional<std::string> DeviceModel::query(std::string_view keyword) {
    if (keyword == "version") {
        return versionReply_;
    }
    if (keyword == "operatingmode") {
        return formatInteger(working_.operatingMode);
    }
    if (keyword == "dropmode") {
        return formatInteger(working_.dropMode);
    }
    if (keyword == "intervalstate") {
        return formatInteger(interval_.active ? 1 : 0);
    }
    if (keyword == "dropnr") {
        return formatInteger(working_.dropNr);
    }
    if (keyword == "leadtime") {
        return formatInteger(working_.leadTime);
    }
    if (keyword == "interval") {
        return formatInteger(working_.interval) + " " + formatInteger(working_.intervalDispense);
    }
    if (keyword == "timebase") {
        return formatReal(working_.timeBase);
    }
    if (keyword == "initsystem") {
        return formatInteger(working_.initSystem);
    }
    if (keyword == "keymode" && keyModeSupported_) {
        return formatInteger(working_.keyMode);
    }
    if (keyword == "inittime") {
        return formatInteger(working_.initTime);
    }
    if (keyword == "dropctr") {
        return formatInteger(static_cast<std::int32_t>(counter_));
    }
    if (keyword == "status") {
        return formatInteger(status());
    }
    if (keyword == "err") {
        return formatInteger(error_);
    }
    return std::nullopt;
}

void DeviceModel::apply(std::string_view keyword, const std::vector<std::string_view>& arguments,
                        double now) {
    if (keyword == "operatingmode") {
        const auto type = argumentIn(arguments, 0, 1);
        if (type && *type != working_.operatingMode) {
            // The drop mode must fit the type: drops for the upright device,
            // manual (unless interval is chosen next) for the inverse one.
            stopRuns();
            working_.operatingMode = *type;
            if (*type == 0) {
                working_.dropMode = 0;
            } else if (working_.dropMode == 0) {
                working_.dropMode = 1;
            }
        }
    } else if (keyword == "dropmode") {
        const auto mode = argumentIn(arguments, 0, 2);
        const bool fits = mode && ((working_.operatingMode == 0 && *mode == 0) ||
                                   (working_.operatingMode == 1 && *mode != 0));
        if (fits && *mode != working_.dropMode) {
            stopRuns();
            working_.dropMode = *mode;
        }
    } else if (keyword == "dropnr") {
        if (const auto value = argumentIn(arguments, 1, 6000)) {
            working_.dropNr = *value;
        }
    } else if (keyword == "timebase") {
        const auto value = arguments.size() == 1 ? parseReal(arguments[0]) : std::nullopt;
        if (value && (*value == 1.0 || *value == 0.1)) {
            working_.timeBase = *value;
        }
    } else if (keyword == "leadtime") {
        const auto value = argumentIn(arguments, 0, 600);
        if (value && (working_.dropMode != 2 ||
                      intervalFits(working_.interval, *value, working_.intervalDispense))) {
            working_.leadTime = *value;
        }
    } else if (keyword == "interval") {
        if (arguments.size() != 2) {
            return;
        }
        const auto total = argumentIn({arguments[0]}, 1, 6000);
        const auto dispense = argumentIn({arguments[1]}, 1, 6000);
        if (total && dispense &&
            (working_.dropMode != 2 || intervalFits(*total, working_.leadTime, *dispense))) {
            working_.interval = *total;
            working_.intervalDispense = *dispense;
        }
    } else if (keyword == "initsystem") {
        if (const auto value = argumentIn(arguments, 0, 1)) {
            working_.initSystem = *value;
        }
    } else if (keyword == "keymode") {
        const auto value = argumentIn(arguments, 0, 3);
        if (value && keyModeSupported_) {
            working_.keyMode = *value;
        }
    } else if (keyword == "dropctr") {
        if (argumentIn(arguments, 0, 0)) {
            counter_ = 0;
        }
    } else if (keyword == "save") {
        if (arguments.empty()) {
            saved_ = working_;
            saved();
        }
    } else if (keyword == "drop") {
        const auto amount = argumentIn(arguments, 1, std::numeric_limits<std::int32_t>::max());
        if (amount && !single_.active && !interval_.active) {
            startSingleRun(static_cast<std::uint64_t>(*amount), now);
        }
    } else if (keyword == "stop") {
        if (arguments.empty()) {
            stopRuns();
        }
    } else if (keyword == "intervalstate") {
        const auto value = argumentIn(arguments, 0, 1);
        if (value && *value == 1) {
            startIntervalRun(now);
        } else if (value) {
            interval_ = Run{};
        }
    } else if (keyword == "firmwaredefaults") {
        if (argumentIn(arguments, 1, 1)) {
            stopRuns();
            working_ = factoryConfig(working_.operatingMode);
            saved_ = working_;
            saved();
        }
    }
}

bool DeviceModel::startSingleRun(std::uint64_t amount, double now) {
    Run run;
    if (working_.dropMode == 0) {
        run.unitSeconds = 1.0 / dropsPerSecond;
    } else if (working_.dropMode == 1 && usableTimeBase(working_.timeBase) &&
               working_.leadTime >= 0) {
        run.unitSeconds = working_.timeBase;
        run.leadUnits = static_cast<std::uint64_t>(working_.leadTime);
    } else {
        return false;
    }
    run.active = true;
    run.start = now;
    run.amount = amount;
    run.dispensing = true;
    single_ = run;
    return true;
}

bool DeviceModel::startIntervalRun(double now) {
    if (interval_.active) {
        return true;
    }
    const DeviceConfig& c = working_;
    if (c.dropMode != 2 || single_.active || !usableTimeBase(c.timeBase) || c.leadTime < 0 ||
        c.intervalDispense < 0 || !intervalFits(c.interval, c.leadTime, c.intervalDispense)) {
        return false;
    }
    Run run;
    run.active = true;
    run.start = now;
    run.unitSeconds = c.timeBase;
    run.leadUnits = static_cast<std::uint64_t>(c.leadTime);
    run.dispense = static_cast<std::uint64_t>(c.intervalDispense);
    run.cycle = static_cast<std::uint64_t>(c.interval);
    run.dispensing = true;
    interval_ = run;
    return true;
}

void DeviceModel::stopRuns() {
    single_ = Run{};
    interval_ = Run{};
}

void DeviceModel::advance(double now) {
    if (single_.active) {
        const std::uint64_t elapsed = wholeUnits((now - single_.start) / single_.unitSeconds);
        const std::uint64_t done =
            elapsed > single_.leadUnits ? std::min(elapsed - single_.leadUnits, single_.amount) : 0;
        if (done > single_.counted) {
            counter_ += static_cast<std::uint32_t>(done - single_.counted);
            single_.counted = done;
        }
        if (done >= single_.amount) {
            single_ = Run{};
        }
    }
    if (interval_.active) {
        const std::uint64_t elapsed = wholeUnits((now - interval_.start) / interval_.unitSeconds);
        const std::uint64_t cycles = elapsed / interval_.cycle;
        const std::uint64_t position = elapsed % interval_.cycle;
        const std::uint64_t inCycle =
            position > interval_.leadUnits
                ? std::min(position - interval_.leadUnits, interval_.dispense)
                : 0;
        const std::uint64_t done = cycles * interval_.dispense + inCycle;
        if (done > interval_.counted) {
            counter_ += static_cast<std::uint32_t>(done - interval_.counted);
            interval_.counted = done;
        }
        interval_.dispensing = position < interval_.leadUnits + interval_.dispense;
    }
}

bool DeviceModel::pressKey(double now) {
    advance(now);
    if (single_.active || interval_.active) {
        stopRuns();
        return true;
    }
    if (working_.dropMode == 2) {
        return startIntervalRun(now);
    }
    if (working_.dropNr < 1) {
        return false;
    }
    return startSingleRun(static_cast<std::uint64_t>(working_.dropNr), now);
}

bool DeviceModel::setValue(std::string_view keyword, std::string_view value, double now) {
    advance(now);
    if (keyword == "timebase") {
        const auto real = parseReal(value);
        if (real) {
            working_.timeBase = *real;
        }
        return real.has_value();
    }
    if (keyword == "interval") {
        const auto words = splitWords(value);
        if (words.size() != 2) {
            return false;
        }
        const auto total = parseInt32(words[0]);
        const auto dispense = parseInt32(words[1]);
        if (!total || !dispense) {
            return false;
        }
        working_.interval = *total;
        working_.intervalDispense = *dispense;
        return true;
    }
    const auto number = parseInt32(value);
    if (!number) {
        return false;
    }
    if (keyword == "intervalstate") {
        if (*number == 1) {
            return startIntervalRun(now);
        }
        interval_ = Run{};
        return *number == 0;
    }
    if (keyword == "dropctr") {
        counter_ = static_cast<std::uint32_t>(*number);
        return true;
    }
    if (keyword == "err") {
        error_ = *number;
        return true;
    }
    const auto member = integerParameter(keyword);
    if (!member) {
        return false;
    }
    std::int32_t& target = working_.*member;
    // Another device type or drop mode ends the run of the old one.
    if ((keyword == "operatingmode" || keyword == "dropmode") && target != *number) {
        stopRuns();
    }
    target = *number;
    return true;
}

void DeviceModel::setError(std::int32_t code) {
    error_ = code;
}

void DeviceModel::setReply(const std::string& command, std::optional<std::string> line) {
    replies_[command] = std::move(line);
}

void DeviceModel::restoreReply(const std::string& command) {
    replies_.erase(command);
}

void DeviceModel::ignore(const std::string& command) {
    ignored_.insert(command);
}

void DeviceModel::obey(const std::string& command) {
    ignored_.erase(command);
}

int DeviceModel::status() const {
    return single_.active || (interval_.active && interval_.dispensing) ? 1 : 0;
}

State DeviceModel::state(double now) {
    advance(now);
    State state;
    static_cast<DeviceConfig&>(state) = working_;
    state.saved = saved_;
    state.counter = static_cast<std::int32_t>(counter_);
    state.status = status();
    state.intervalRunning = interval_.active;
    state.error = error_;
    return state;
}

void DeviceModel::setSaveHandler(std::function<void(const DeviceConfig&)> handler) {
    saveHandler_ = std::move(handler);
}

void DeviceModel::saved() {
    if (saveHandler_) {
        saveHandler_(saved_);
    }
}

} // namespace sim
