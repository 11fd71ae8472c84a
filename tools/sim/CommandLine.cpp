#include "sim/CommandLine.h"

#include "sim/NumberText.h"

#include <QCommandLineParser>

#include <functional>
#include <limits>

namespace sim {

namespace {

// Takes one value of an option into the options; gives what is wrong with the
// value, or nothing when it fits.
using ApplyValue = std::function<std::string(const std::string& value, Options& options)>;

// One option of the command line: its spelling and help text, and what its
// value does. Options without a value (only --help) apply nothing.
struct Rule {
    QCommandLineOption option;
    ApplyValue apply;
};

std::optional<int> parseInt(const std::string& text) {
    const auto value = parseInteger(text);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

ApplyValue text(std::string Options::*field) {
    return [field](const std::string& value, Options& options) {
        options.*field = value;
        return std::string();
    };
}

ApplyValue wholeNumber(int Options::*field, int low) {
    return [field, low](const std::string& value, Options& options) -> std::string {
        const auto number = parseInt(value);
        if (!number || *number < low) {
            return "not a whole number of at least " + formatInteger(low) + ": " + value;
        }
        options.*field = *number;
        return {};
    };
}

// The option table; its order is the order of the help text.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {{"link", "make PATH a symbolic link to the terminal (e.g. DIR/ttyUSB0)", "PATH"},
         text(&Options::linkPath)},
        {{"firmware",
          "the whole reply to ?version\n(default \"Nolvane Dispenser Firmware 1.07,HW2\")", "TEXT"},
         text(&Options::versionReply)},
        {{"type", "device type at start: 0 upright, 1 inverse (default 1)", "N"},
         wholeNumber(&Options::operatingMode, 0)},
        {{"dropmode",
          "drop mode at start: 0 drops, 1 manual, 2 interval\n"
          "(default: 0 for the upright type, 1 for the inverse)",
          "N"},
         wholeNumber(&Options::dropMode, 0)},
        {{"speed", "time factor of dispensing, lead and interval times (default 1)", "F"},
         [](const std::string& value, Options& options) -> std::string {
             const auto speed = parseReal(value);
             if (!speed || !(*speed > 0.0)) {
                 return "not a positive number: " + value;
             }
             options.speed = *speed;
             return {};
         }},
        {{"latency", "delay of every reply (default 0)", "MS"},
         wholeNumber(&Options::latencyMs, 0)},
        {{"pace",
          "every byte takes its wire time, 10 bits at BAUD\n(BAUD optional, default 115200)",
          "BAUD"},
         [](const std::string& value, Options& options) {
             options.pace = true;
             return wholeNumber(&Options::baud, 1)(value, options);
         }},
        {{"state", "keep the saved configuration in FILE across restarts", "FILE"},
         text(&Options::stateFile)},
        {{"transcript", "write every received command with a timestamp to FILE", "FILE"},
         text(&Options::transcriptPath)},
        {{"fault", "none, silent, garbage, overlong, nocr, late or trickle", "NAME"},
         [](const std::string& value, Options& options) -> std::string {
             const auto fault = faultNamed(value);
             if (!fault) {
                 return "unknown fault: " + value;
             }
             options.fault = *fault;
             return {};
         }},
        {{"error", "error code reported by ?err (default 0)", "CODE"},
         wholeNumber(&Options::error, std::numeric_limits<int>::min())},
        {{"late", "delay of a late reply (default 500)", "MS"}, wholeNumber(&Options::lateMs, 0)},
        {{"overlong", "length of an overlong reply (default 100)", "N"},
         wholeNumber(&Options::overlongLength, 0)},
        {{"keymode", "whether the firmware knows the key mode\n(default: firmware newer than 1.06)",
          "yes|no"},
         [](const std::string& value, Options& options) -> std::string {
             if (value != "yes" && value != "no") {
                 return "yes or no: " + value;
             }
             options.keyModeSupported = value == "yes";
             return {};
         }},
        {{"disappear-after", "vanish right after the Nth received command", "N"},
         wholeNumber(&Options::disappearAfterCommands, 1)},
        {{"disappear-at", "vanish MS milliseconds after start", "MS"},
         wholeNumber(&Options::disappearAfterMs, 1)},
        {{{"h", "help"}, "show this text"}, {}},
    };
    return table;
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "A simulated Nolvane dispenser on a pseudo-terminal. Prints the terminal's path\n"
        "(and the link, if any) and serves it until SIGINT, SIGTERM or \"quit\".");
    for (const Rule& rule : rules()) {
        parser.addOption(rule.option);
    }
    parser.addVersionOption();
}

bool takesValue(const QString& argument) {
    for (const Rule& rule : rules()) {
        if (!rule.option.valueName().isEmpty() && "--" + rule.option.names().front() == argument) {
            return true;
        }
    }
    return false;
}

// The parser's argument list, starting with the program's name. "--pace"
// takes the next argument as its baud rate only when that is a whole number;
// the parser knows no optional values, so a bare "--pace" is given the
// default rate here. The values of other options are passed over, so that
// "--link --pace" still links to a file named "--pace".
QStringList parserArguments(const std::vector<std::string>& arguments) {
    QStringList result{"nolvane-sim"};
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const QString argument = QString::fromStdString(arguments[index]);
        const bool valueFollows = index + 1 < arguments.size();
        if (!optionsEnded && argument == "--pace" &&
            !(valueFollows && parseInt(arguments[index + 1]))) {
            result.append("--pace=" + QString::number(Options().baud));
            continue;
        }
        result.append(argument);
        optionsEnded = optionsEnded || argument == "--";
        if (!optionsEnded && takesValue(argument) && valueFollows) {
            result.append(QString::fromStdString(arguments[++index]));
        }
    }
    return result;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    QCommandLineParser line;
    describeOptions(line);
    if (!line.parse(parserArguments(arguments))) {
        result.error = line.errorText().toStdString();
        return result;
    }
    // Arguments the parser cannot place count before --help, as with
    // QCommandLineParser::process(); values it has placed are checked after.
    if (!line.positionalArguments().isEmpty()) {
        result.error = "unexpected argument: " + line.positionalArguments().front().toStdString();
        return result;
    }
    if (line.isSet("help")) {
        result.help = true;
        return result;
    }
    if (line.isSet("version")) {
        result.version = true;
        return result;
    }
    // Every value given is checked, also one that a later one replaces; the
    // last one counts.
    for (const Rule& rule : rules()) {
        if (!rule.apply) {
            continue;
        }
        const QString name = rule.option.names().front();
        for (const QString& value : line.values(name)) {
            const std::string problem = rule.apply(value.toStdString(), result.options);
            if (!problem.empty()) {
                result.error = "--" + name.toStdString() + ": " + problem;
                return result;
            }
        }
    }
    // Without a drop mode of its own, the device starts in the one that
    // suits its type.
    if (!line.isSet("dropmode")) {
        result.options.dropMode = result.options.operatingMode == 0 ? 0 : 1;
    }
    return result;
}

std::string usageText() {
    // The usage line names the program, however it was started.
    QCommandLineParser parser;
    describeOptions(parser);
    QString help = parser.helpText();
    help.replace(0, help.indexOf('\n'), "Usage: nolvane-sim [options]");
    return help.toStdString() + R"(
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
  ignore COMMAND         carry out the setting or action COMMAND (e.g. !leadtime)
                         no more, answering as before
  obey COMMAND           carry out COMMAND again
  pause COMMAND MS       stop MS milliseconds after the first byte of COMMAND's
                         answer (0: whole again)
  disappear [after N]    vanish now (port loss), or after N more commands
  reappear               come back behind the same link
  state                  print the device's state
  quit                   end the simulator
)";
}

std::string versionText() {
    return "nolvane-sim " NOLVANE_VERSION "\n";
}

} // namespace sim
