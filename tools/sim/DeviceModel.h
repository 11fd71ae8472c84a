#pragma once

#include "sim/DeviceConfig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What the device shows of itself at one moment: its working configuration
// (the inherited fields), the saved one and its run state.
struct State : DeviceConfig {
    DeviceConfig saved;
    std::int32_t counter = 0; // drops, or dispensed time-base units
    int status = 0; // 1 while dispensing (a run, or the lead and dispensing phases of an interval)
    bool intervalRunning = false;
    int error = 0;
};

// The device logic without any input or output: it carries out one command
// at a time and answers queries from its state. Time is passed in as model
// seconds (the caller applies the speed factor), so the dispensing model is
// exact and can be checked at any chosen moment.
//
// Dispensing model:
// - drop mode 0: "!drop N" dispenses N drops at dropsPerSecond, the first one
//   a full drop period after the start;
// - drop mode 1: "!drop N" waits out the lead time, then dispenses N units;
// - drop mode 2: "!intervalstate 1" repeats lead time, dispensing time and
//   idling time (interval minus both) until it is stopped;
// the counter grows by one per drop or per dispensed unit. A run uses the
// settings it started with.
class DeviceModel {
public:
    static constexpr double dropsPerSecond = 5.0;

    DeviceModel(std::string versionReply, bool keyModeSupported, const DeviceConfig& working,
                const DeviceConfig& saved);

    // Carries out one command (the text between two carriage returns, without
    // them) and gives the reply line without its carriage return, if any.
    std::optional<std::string> execute(std::string_view command, double now);

    // The device's own start/stop key: starts a run of dropNr drops or units,
    // or an interval run, or ends the one going on. False when it did nothing.
    bool pressKey(double now);
    // Changes a value as the device itself would (its panel, its sensors),
    // without the range checks of the serial commands, so that tests can give
    // it any value a real device might report. Keywords: the query keywords
    // of the configuration ("dropnr", "interval" with "TOTAL DISPENSE", ...),
    // "dropctr", "err" and "intervalstate" (1 starts, 0 stops).
    bool setValue(std::string_view keyword, std::string_view value, double now);
    void setError(std::int32_t code);

    // Replaces the reply to one command, named by its first word ("?dropnr",
    // "!save"), with a fixed line; nothing silences it. The command itself is
    // still carried out.
    void setReply(const std::string& command, std::optional<std::string> line);
    void restoreReply(const std::string& command);
    // Makes the device ignore one setting or action, named by its first word
    // ("!leadtime", "!firmwaredefaults"): it still answers as it would, but
    // changes nothing, as firmware that drops a command it should take.
    void ignore(const std::string& command);
    void obey(const std::string& command);

    State state(double now);
    const std::string& versionReply() const { return versionReply_; }
    bool keyModeSupported() const { return keyModeSupported_; }

    // Called with the saved configuration whenever it changes ("!save",
    // "!firmwaredefaults 1"), so it can be kept across restarts.
    void setSaveHandler(std::function<void(const DeviceConfig&)> handler);

private:
    struct Run {
        bool active = false;
        double start = 0.0;
        double unitSeconds = 0.0;    // one drop period, or one time-base unit
        std::uint64_t leadUnits = 0; // units before dispensing begins
        std::uint64_t amount = 0;    // drops or units of a single run
        std::uint64_t dispense = 0;  // dispensing units per interval
        std::uint64_t cycle = 0;     // units per interval
        std::uint64_t counted = 0;   // drops or units already added to the counter
        bool dispensing = false;     // status of the current moment
    };

    std::optional<std::string> query(std::string_view keyword);
    void apply(std::string_view keyword, const std::vector<std::string_view>& arguments,
               double now);
    bool startSingleRun(std::uint64_t amount, double now);
    bool startIntervalRun(double now);
    void stopRuns();
    void advance(double now);
    int status() const;
    void saved();

    std::string versionReply_;
    bool keyModeSupported_;
    DeviceConfig working_;
    DeviceConfig saved_;
    std::uint32_t counter_ = 0; // wraps around like the device's 32-bit counter
    std::int32_t error_ = 0;
    Run single_;
    Run interval_;
    std::map<std::string, std::optional<std::string>, std::less<>> replies_;
    std::set<std::string, std::less<>> ignored_;
    std::function<void(const DeviceConfig&)> saveHandler_;
};

} // namespace sim
