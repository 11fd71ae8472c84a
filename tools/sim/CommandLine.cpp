#include "sim/CommandLine.h"

#include "sim/NumberText.h"

#include <limits>

namespace sim {

namespace {

std::optional<int> parseInt(const std::string& text) {
    const auto value = parseInteger(text);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

bool takesValue(const std::string& option) {
    return option != "--help" && option != "-h" && option != "--pace";
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    Options& options = result.options;
    bool dropModeGiven = false;
    for (std::size_t index = 0; index < arguments.size() && result.error.empty(); ++index) {
        std::string option = arguments[index];
        std::optional<std::string> value;
        if (const auto equals = option.find('=');
            option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        if (!value && takesValue(option) && index + 1 < arguments.size()) {
            value = arguments[++index];
        }
        if (option == "--pace" && !value && index + 1 < arguments.size() &&
            parseInt(arguments[index + 1])) {
            value = arguments[++index];
        }
        const auto needValue = [&]() -> bool {
            if (!value) {
                result.error = option + " needs a value";
            }
            return value.has_value();
        };
        const auto intValue = [&](int& target, int low) {
            if (!needValue()) {
                return;
            }
            const auto number = parseInt(*value);
            if (!number || *number < low) {
                result.error = option + ": not a whole number of at least " + formatInteger(low) +
                               ": " + *value;
                return;
            }
            target = *number;
        };

        if (option == "--help" || option == "-h") {
            result.help = true;
        } else if (option == "--link") {
            if (needValue()) {
                options.linkPath = *value;
            }
        } else if (option == "--firmware") {
            if (needValue()) {
                options.versionReply = *value;
            }
        } else if (option == "--type") {
            intValue(options.operatingMode, 0);
        } else if (option == "--dropmode") {
            intValue(options.dropMode, 0);
            dropModeGiven = true;
        } else if (option == "--speed") {
            if (needValue()) {
                const auto speed = parseReal(*value);
                if (!speed || !(*speed > 0.0)) {
                    result.error = "--speed: not a positive number: " + *value;
                } else {
                    options.speed = *speed;
                }
            }
        } else if (option == "--latency") {
            intValue(options.latencyMs, 0);
        } else if (option == "--pace") {
            options.pace = true;
            if (value) {
                intValue(options.baud, 1);
            }
        } else if (option == "--state") {
            if (needValue()) {
                options.stateFile = *value;
            }
        } else if (option == "--transcript") {
            if (needValue()) {
                options.transcriptPath = *value;
            }
        } else if (option == "--fault") {
            if (needValue()) {
                const auto fault = faultNamed(*value);
                if (!fault) {
                    result.error = "--fault: unknown fault: " + *value;
                } else {
                    options.fault = *fault;
                }
            }
        } else if (option == "--error") {
            intValue(options.error, std::numeric_limits<int>::min());
        } else if (option == "--late") {
            intValue(options.lateMs, 0);
        } else if (option == "--overlong") {
            intValue(options.overlongLength, 0);
        } else if (option == "--keymode") {
            if (needValue()) {
                if (*value == "yes") {
                    options.keyModeSupported = true;
                } else if (*value == "no") {
                    options.keyModeSupported = false;
                } else {
                    result.error = "--keymode: yes or no: " + *value;
                }
            }
        } else if (option == "--disappear-after") {
            intValue(options.disappearAfterCommands, 1);
        } else if (option == "--disappear-at") {
            intValue(options.disappearAfterMs, 1);
        } else {
            result.error = "unknown option: " + option;
        }
    }
    // Without a drop mode of its own, the device starts in the one that
    // suits its type.
    if (!dropModeGiven) {
        options.dropMode = options.operatingMode == 0 ? 0 : 1;
    }
    return result;
}

std::string usageText() {
    return R"(Usage: nolvane-sim [options]
A simulated Nolvane dispenser on a pseudo-terminal. Prints the terminal's path
(and the link, if any) and serves it until SIGINT, SIGTERM or "quit".

Options:
  --link PATH            make PATH a symbolic link to the terminal (e.g. DIR/ttyUSB0)
  --firmware TEXT        the whole reply to ?version
                         (default "Nolvane Dispenser Firmware 1.07,HW2")
  --type N               device type at start: 0 upright, 1 inverse (default 1)
  --dropmode N           drop mode at start: 0 drops, 1 manual, 2 interval
                         (default: 0 for the upright type, 1 for the inverse)
  --speed F              time factor of dispensing, lead and interval times (default 1)
  --latency MS           delay of every reply (default 0)
  --pace [BAUD]          every byte takes its wire time, 10 bits at BAUD (default 115200)
  --state FILE           keep the saved configuration in FILE across restarts
  --transcript FILE      write every received command with a timestamp to FILE
  --fault NAME           none, silent, garbage, overlong, nocr or late
  --error CODE           error code reported by ?err (default 0)
  --late MS              delay of a late reply (default 500)
  --overlong N           length of an overlong reply (default 100)
  --keymode yes|no       whether the firmware knows the key mode
                         (default: firmware newer than 1.06)
  --disappear-after N    vanish right after the Nth received command
  --disappear-at MS      vanish MS milliseconds after start
  -h, --help             show this text

Commands on standard input, one per line:
  err CODE               set the error code
  key                    press the device's start/stop key
  set KEYWORD VALUE      change a value as at the device (e.g. "set dropmode 2",
                         "set interval 30 5", "set dropctr 17", "set timebase 1e308")
  fault NAME             switch the fault mode
  reply COMMAND TEXT     answer COMMAND (e.g. ?dropnr, !save) with TEXT instead
  mute COMMAND           never answer COMMAND
  unmute COMMAND         answer COMMAND normally again
  delay COMMAND MS       answer COMMAND MS milliseconds late (0: on time again)
  disappear [after N]    vanish now (port loss), or after N more commands
  reappear               come back behind the same link
  state                  print the device's state
  quit                   end the simulator
)";
}

} // namespace sim
