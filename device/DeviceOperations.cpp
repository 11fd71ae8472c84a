#include "device/DeviceOperations.h"

#include "device/Protocol.h"
#include "serial/SerialLink.h"
#include "settings/BoundedFormat.h"

namespace device {

namespace {

// The connection's replies are read into one 64-byte buffer, at most 63
// characters; the poll's into a 16-byte one, at most 15; the commands of runs
// into a 32-byte one.
constexpr int kLongBufferSize = 64;
constexpr int kPollReplySize = 16;
constexpr int kRunBufferSize = 32;

using LongBuffer = char[kLongBufferSize];

// Formats the query into the buffer and reads the reply back into it.
bool ask(SerialLink& link, LongBuffer& buffer, const char* query) {
    boundedFormat(buffer, sizeof buffer, "%s", query);
    return protocol::exchangeInPlace(link, buffer, kLongBufferSize - 1);
}

// A read-back query: counts a missing answer and reports whether one came.
class ReadBack {
public:
    ReadBack(SerialLink& link, Configuration& config) : link_(link), config_(config) {}

    bool ask(const char* query, bool& answered) {
        answered = device::ask(link_, buffer_, query);
        if (!answered) {
            ++config_.unanswered;
        }
        return answered;
    }
    const char* reply() const { return buffer_; }
    // A port that vanishes makes every later query fail; the read-back stops.
    bool lost() const { return link_.portLost; }

private:
    SerialLink& link_;
    Configuration& config_;
    LongBuffer buffer_ = {};
};

// A poll query into its reply: whether a line came, and its number.
template <typename T, typename Parse>
void pollQuery(SerialLink& link, const char* query, Reply<T>& reply, int& answered, Parse parse) {
    char command[kLongBufferSize] = {};
    char line[kPollReplySize] = {};
    boundedFormat(command, sizeof command, "%s", query);
    reply.answered = protocol::exchange(link, command, line, kPollReplySize - 1);
    if (!reply.answered) {
        return;
    }
    ++answered;
    T value{};
    if (parse(line, value)) {
        reply.value = value;
    }
}

void pollInt(SerialLink& link, const char* query, Reply<int32_t>& reply, int& answered) {
    pollQuery(link, query, reply, answered,
              [](const char* line, int32_t& value) { return protocol::parseInt(line, value); });
}

void sendShort(SerialLink& link, const char* command) {
    char buffer[kRunBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, "%s", command);
    protocol::send(link, buffer);
}

} // namespace

Identification identify(SerialLink& link) {
    Identification id;
    LongBuffer buffer = {};
    id.answered = ask(link, buffer, protocol::kQueryVersion);
    if (id.answered) {
        id.versionLine = buffer;
        id.firmwareVersion = protocol::parseFirmwareVersion(buffer);
    }
    id.isNolvane = protocol::identifiesDevice(buffer);
    return id;
}

Configuration readConfiguration(SerialLink& link, const Configuration& previous) {
    Configuration config = previous;
    config.unanswered = 0;
    config.answered = {};
    DeviceSettings& s = config.settings;
    Configuration::Answered& a = config.answered;
    ReadBack q(link, config);

    if (q.ask(protocol::kQueryVersion, a.version)) {
        config.versionLine = q.reply();
        config.firmwareVersion = protocol::parseFirmwareVersion(q.reply());
    } else {
        config.firmwareVersion = 0.0;
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryOperatingMode, a.operatingMode)) {
        protocol::parseInt(q.reply(), s.operatingMode);
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryDropMode, a.dropMode)) {
        protocol::parseInt(q.reply(), s.dropMode);
    }
    if (s.dropMode == 2 && !q.lost()) {
        config.intervalState = 0;
        if (q.ask(protocol::kQueryIntervalState, a.intervalState)) {
            protocol::parseInt(q.reply(), config.intervalState);
        }
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryDropNr, a.dropNr)) {
        protocol::parseUnsigned(q.reply(), s.dropNr);
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryLeadTime, a.leadTime)) {
        protocol::parseUnsigned(q.reply(), s.leadTime);
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryInterval, a.interval)) {
        protocol::parseTwoUnsigned(q.reply(), s.interval, s.intervalDispense);
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryTimeBase, a.timeBase)) {
        protocol::parseTimeBase(q.reply(), s.timeBase);
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryInitSystem, a.initSystem)) {
        protocol::parseInt(q.reply(), s.initSystem);
    }
    if (q.lost()) {
        return config;
    }
    if (protocol::exchangesKeyMode(config.firmwareVersion)) {
        if (q.ask(protocol::kQueryKeyMode, a.keyMode)) {
            protocol::parseInt(q.reply(), s.keyMode);
        }
        if (q.lost()) {
            return config;
        }
    }
    if (q.ask(protocol::kQueryInitTime, a.initTime)) {
        protocol::parseInt(q.reply(), s.initTime);
    }
    if (q.lost()) {
        return config;
    }
    if (q.ask(protocol::kQueryDropCounter, a.dropCounter)) {
        protocol::parseInt(q.reply(), config.dropCounter);
    }
    return config;
}

TransferOutcome runTransfer(SerialLink& link, const TransferPlan& plan, bool save) {
    for (const std::string& command : plan.commands) {
        protocol::send(link, command.c_str());
    }
    TransferOutcome outcome;
    protocol::send(link, protocol::kClearDropCounter);
    LongBuffer buffer = {};
    if (ask(link, buffer, protocol::kQueryDropCounter)) {
        int32_t counter = 0;
        if (protocol::parseInt(buffer, counter)) {
            outcome.counter = counter;
        }
    }
    outcome.saved = save && device::save(link);
    return outcome;
}

bool save(SerialLink& link) {
    return protocol::save(link);
}

std::optional<int32_t> startCountedRun(SerialLink& link, uint32_t dropNr) {
    char buffer[kRunBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kQueryDropCounter);
    std::optional<int32_t> baseline;
    if (protocol::exchangeInPlace(link, buffer, kRunBufferSize - 1)) {
        int32_t counter = 0;
        if (protocol::parseInt(buffer, counter)) {
            baseline = counter;
        }
    }
    boundedFormat(buffer, sizeof buffer, protocol::kDrop, static_cast<int32_t>(dropNr));
    protocol::send(link, buffer);
    return baseline;
}

void stopRun(SerialLink& link) {
    sendShort(link, protocol::kStop);
}

void setIntervalRun(SerialLink& link, bool running) {
    sendShort(link, running ? protocol::kIntervalStart : protocol::kIntervalStop);
}

void zeroCounter(SerialLink& link) {
    // The zero command goes out of a 16-byte buffer.
    char buffer[16] = {};
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kClearDropCounter);
    protocol::send(link, buffer);
}

void restoreFactorySettings(SerialLink& link) {
    sendShort(link, protocol::kFactoryDefaults);
}

StatusReplies pollStatus(SerialLink& link,
                         const std::function<bool(const StatusReplies&)>& wantsIntervalState) {
    StatusReplies r;
    protocol::drainTerminator(link);
    const auto step = [&](const char* query, Reply<int32_t>& reply) {
        if (!link.portLost) {
            pollInt(link, query, reply, r.answered);
        }
    };
    step(protocol::kQueryStatus, r.status);
    step(protocol::kQueryDropCounter, r.dropCounter);
    step(protocol::kQueryOperatingMode, r.operatingMode);
    step(protocol::kQueryDropMode, r.dropMode);
    if (!link.portLost && wantsIntervalState(r)) {
        step(protocol::kQueryIntervalState, r.intervalState);
    }
    step(protocol::kQueryError, r.error);
    if (!link.portLost) {
        pollQuery(
            link, protocol::kQueryDropNr, r.dropNr, r.answered,
            [](const char* line, uint32_t& value) { return protocol::parseUnsigned(line, value); });
    }
    return r;
}

} // namespace device
