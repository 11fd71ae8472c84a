#pragma once

#include "device/ReplyValidity.h"
#include "device/TransferPlan.h"
#include "settings/SettingsModel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SerialLink;

// Typed operations on a Nolvane over an open channel, each made of the
// protocol's exchanges in the device's order. None of them knows a window:
// each returns what the device answered, and a query without an answer keeps
// the value it was given.
namespace device {

// The answer to the version query.
struct Identification {
    bool answered = false;
    std::string versionLine;    // the reply line as it came, at most 63 characters
    bool isNolvane = false;     // the line names the product
    double firmwareVersion = 0; // 0 when the line has no version, or holds a NUL
};
Identification identify(SerialLink& link);

// One query's outcome: whether a whole line came, the line as it came (a NUL
// inside included), whether what a lenient reader takes from it fits its
// field (replyFits: a reply that does not is no answer to the window), and
// the number it began with, taken only when it fits.
template <typename T> struct Reply {
    bool answered = false;
    std::string text;
    bool fits = false;
    std::optional<T> value;
};

// The device's whole configuration as the read-back asks it, in its order:
// version, operating mode, drop mode (and interval state in drop mode 2), drop
// number, lead time, interval, time base, init system, key mode (firmware
// above 1.06), init time, counter.
struct Configuration {
    DeviceSettings settings;
    std::string versionLine;
    double firmwareVersion = 0.0;
    int32_t intervalState = 0;
    int32_t dropCounter = 0;
    // Which queries were answered, by field; the interval state is asked in
    // drop mode 2 only, the key mode only of firmware above 1.06.
    struct Answered {
        bool version = false, operatingMode = false, dropMode = false, intervalState = false,
             dropNr = false, leadTime = false, interval = false, timeBase = false,
             initSystem = false, keyMode = false, initTime = false, dropCounter = false;
    } answered;
    // Queries left without an answer; a pass with one may hold a late reply
    // in the wrong field and is not to be trusted.
    int unanswered = 0;
    // Every reply but the version's, as it came, in the order asked, and
    // whether it was a valid value of its field (ReplyValidity). The values
    // above are taken from the replies that fit their fields (replyFits),
    // valid or not, as the window needs them; one that does not fit leaves
    // the value from previous.
    struct FieldReply {
        ReplyField field;
        std::string text;
        bool valid = false;
    };
    std::vector<FieldReply> replies;
};
// The first reply of the reading that is no valid value of its field, if any;
// with only, the reply of that field alone is looked at.
const Configuration::FieldReply* firstInvalidReply(const Configuration& configuration,
                                                   std::optional<ReplyField> only = std::nullopt);
// Asks every query once. A value whose query goes unanswered, or whose reply
// holds no number or does not fit its field, keeps the value from previous (a
// missing version reply gives firmware 0).
Configuration readConfiguration(SerialLink& link, const Configuration& previous = {});

// Sends the plan's commands, zeroes the counter and reads it back; with save,
// then asks the device to save: the steps of transferSteps(). Returns the counter read back (none
// without a reply) and whether the save was answered. keepGoing, when given, is asked before each
// of the plan's commands and before the counter is zeroed; once it says no, nothing more is sent,
// and the outcome says how many of the plan's commands went out. A port lost on the way ends the
// transfer too: a command whose write found the port gone is not counted as sent.
struct TransferOutcome {
    std::optional<int32_t> counter;
    bool saved = false;
    size_t sent = 0;
    bool stopped = false;
    bool portLost = false;
};
TransferOutcome runTransfer(SerialLink& link, const TransferPlan& plan, bool save,
                            const std::function<bool()>& keepGoing = {});

// "\r!save\r"; whether the device answered.
bool save(SerialLink& link);

// A run of dropNr drops (drop mode 0) or units (drop mode 1): reads the
// counter, the baseline the run is measured from (none without a reply), then
// starts it.
std::optional<int32_t> startCountedRun(SerialLink& link, uint32_t dropNr);
// Ends a drop or manual run.
void stopRun(SerialLink& link);
// Starts or ends an interval run (drop mode 2).
void setIntervalRun(SerialLink& link, bool running);
// Zeroes the device's drop counter.
void zeroCounter(SerialLink& link);
// The device's factory settings; the device restarts with them.
void restoreFactorySettings(SerialLink& link);

// One status poll: the lone terminator (which drops anything waiting), then
// status, counter, operating mode, drop mode, interval state (only when
// wantsIntervalState says so, given the replies so far), error code and drop
// number. A lost port ends the poll at once.
struct StatusReplies {
    Reply<int32_t> status;
    Reply<int32_t> dropCounter;
    Reply<OperatingMode> operatingMode;
    Reply<DropMode> dropMode;
    Reply<int32_t> intervalState;
    Reply<int32_t> error;
    Reply<uint32_t> dropNr;
    // How many queries were answered.
    int answered = 0;
};
StatusReplies pollStatus(SerialLink& link,
                         const std::function<bool(const StatusReplies&)>& wantsIntervalState);

} // namespace device
