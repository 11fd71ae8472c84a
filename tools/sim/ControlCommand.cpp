#include "sim/ControlCommand.h"

#include "sim/NumberText.h"

#include <limits>
#include <sstream>

namespace sim {

namespace {

const ControlResult ok{"ok", false};

ControlResult failure(const std::string& reason) {
    return ControlResult{"error: " + reason, false};
}

// The rest of the line after the first `words` words, without the separating
// white space.
std::string restAfter(const std::string& line, int words) {
    std::size_t position = 0;
    for (int index = 0; index < words; ++index) {
        position = line.find_first_not_of(" \t", position);
        position = line.find_first_of(" \t", position);
        if (position == std::string::npos) {
            return {};
        }
    }
    position = line.find_first_not_of(" \t", position);
    return position == std::string::npos ? std::string() : line.substr(position);
}

} // namespace

ControlResult runControlCommand(Simulator& simulator, const std::string& line) {
    std::istringstream words(line);
    std::string verb, first, second;
    words >> verb >> first >> second;

    if (verb.empty()) {
        return ControlResult{};
    }
    if (verb == "quit") {
        return ControlResult{"ok", true};
    }
    if (verb == "key") {
        return simulator.pressKey() ? ok : failure("the key did nothing");
    }
    if (verb == "err") {
        const auto code = parseInteger(first);
        if (!code || *code < std::numeric_limits<int>::min() ||
            *code > std::numeric_limits<int>::max()) {
            return failure("err needs a whole number");
        }
        simulator.setError(static_cast<int>(*code));
        return ok;
    }
    if (verb == "set") {
        const std::string value = restAfter(line, 2);
        if (first.empty() || value.empty()) {
            return failure("set needs a keyword and a value");
        }
        return simulator.setValue(first, value) ? ok
                                                : failure("cannot set " + first + " to " + value);
    }
    if (verb == "fault") {
        const auto fault = faultNamed(first);
        if (!fault) {
            return failure("unknown fault: " + first);
        }
        simulator.setFault(*fault);
        return ok;
    }
    if (verb == "reply") {
        if (first.empty()) {
            return failure("reply needs a command");
        }
        simulator.setReply(first, restAfter(line, 2));
        return ok;
    }
    if (verb == "delay" || verb == "pause") {
        const auto ms = parseInteger(second);
        if (first.empty() || !ms || *ms < 0 || *ms > std::numeric_limits<int>::max()) {
            return failure(verb + " needs a command and milliseconds");
        }
        if (verb == "delay") {
            simulator.delayReply(first, static_cast<int>(*ms));
        } else {
            simulator.pauseReply(first, static_cast<int>(*ms));
        }
        return ok;
    }
    if (verb == "mute" || verb == "unmute") {
        if (first.empty()) {
            return failure(verb + " needs a command");
        }
        if (verb == "mute") {
            simulator.silence(first);
        } else {
            simulator.restoreReply(first);
        }
        return ok;
    }
    if (verb == "ignore" || verb == "obey") {
        if (first.empty() || first.front() != '!') {
            return failure(verb + " needs a setting or action, such as !leadtime");
        }
        if (verb == "ignore") {
            simulator.ignore(first);
        } else {
            simulator.obey(first);
        }
        return ok;
    }
    if (verb == "disappear") {
        if (first.empty()) {
            simulator.disappear();
            return ok;
        }
        const auto count = parseInteger(second);
        if (first != "after" || !count || *count < 1 || *count > std::numeric_limits<int>::max()) {
            return failure("disappear takes nothing or \"after N\"");
        }
        simulator.disappearAfter(static_cast<int>(*count));
        return ok;
    }
    if (verb == "reappear") {
        if (!simulator.reappear()) {
            return failure("cannot reappear: " + simulator.errorText());
        }
        return ControlResult{"ok " + simulator.slavePath(), false};
    }
    if (verb == "state") {
        return ControlResult{describeState(simulator.state()), false};
    }
    return failure("unknown command: " + verb);
}

std::string describeState(const State& state) {
    std::string text;
    const auto add = [&text](const char* name, const std::string& value) {
        if (!text.empty()) {
            text += ' ';
        }
        text += name;
        text += '=';
        text += value;
    };
    add("dropnr", formatInteger(state.dropNr));
    add("dropmode", formatInteger(state.dropMode));
    add("interval", formatInteger(state.interval));
    add("intervaldispense", formatInteger(state.intervalDispense));
    add("leadtime", formatInteger(state.leadTime));
    add("operatingmode", formatInteger(state.operatingMode));
    add("initsystem", formatInteger(state.initSystem));
    add("inittime", formatInteger(state.initTime));
    add("keymode", formatInteger(state.keyMode));
    add("timebase", formatReal(state.timeBase));
    add("dropctr", formatInteger(state.counter));
    add("status", formatInteger(state.status));
    add("intervalstate", formatInteger(state.intervalRunning ? 1 : 0));
    add("err", formatInteger(state.error));
    add("saved", state.saved == static_cast<const DeviceConfig&>(state) ? "yes" : "no");
    return text;
}

} // namespace sim
