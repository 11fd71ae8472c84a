#include "device/DeviceOperations.h"

#include "device/Protocol.h"
#include "device/TransferSteps.h"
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

namespace {

// One query of the read-back: when it is asked, which answered flag it sets,
// and what it takes from its reply (a reply without a number takes nothing).
struct ReadBackQuery {
    const char* query;
    // The field whose validity the reply is checked for; none for the version.
    std::optional<ReplyField> field;
    bool (*asked)(const Configuration&);
    bool Configuration::Answered::*answered;
    void (*take)(const char* reply, Configuration&);
};

bool always(const Configuration&) {
    return true;
}

constexpr ReadBackQuery kReadBackQueries[] = {
    {protocol::kQueryVersion, std::nullopt, always, &Configuration::Answered::version,
     [](const char* reply, Configuration& c) {
         c.versionLine = reply;
         c.firmwareVersion = protocol::parseFirmwareVersion(reply);
     }},
    {protocol::kQueryOperatingMode, ReplyField::OperatingMode, always,
     &Configuration::Answered::operatingMode,
     [](const char* reply, Configuration& c) {
         protocol::parseInt(reply, c.settings.operatingMode);
     }},
    {protocol::kQueryDropMode, ReplyField::DropMode, always, &Configuration::Answered::dropMode,
     [](const char* reply, Configuration& c) { protocol::parseInt(reply, c.settings.dropMode); }},
    // A device in interval mode tells whether an interval run is going on.
    {protocol::kQueryIntervalState, ReplyField::IntervalState,
     [](const Configuration& c) { return c.settings.dropMode == 2; },
     &Configuration::Answered::intervalState,
     [](const char* reply, Configuration& c) { protocol::parseInt(reply, c.intervalState); }},
    {protocol::kQueryDropNr, ReplyField::DropNr, always, &Configuration::Answered::dropNr,
     [](const char* reply, Configuration& c) {
         protocol::parseUnsigned(reply, c.settings.dropNr);
     }},
    {protocol::kQueryLeadTime, ReplyField::LeadTime, always, &Configuration::Answered::leadTime,
     [](const char* reply, Configuration& c) {
         protocol::parseUnsigned(reply, c.settings.leadTime);
     }},
    {protocol::kQueryInterval, ReplyField::Interval, always, &Configuration::Answered::interval,
     [](const char* reply, Configuration& c) {
         protocol::parseTwoUnsigned(reply, c.settings.interval, c.settings.intervalDispense);
     }},
    {protocol::kQueryTimeBase, ReplyField::TimeBase, always, &Configuration::Answered::timeBase,
     [](const char* reply, Configuration& c) {
         protocol::parseTimeBase(reply, c.settings.timeBase);
     }},
    {protocol::kQueryInitSystem, ReplyField::InitSystem, always,
     &Configuration::Answered::initSystem,
     [](const char* reply, Configuration& c) { protocol::parseInt(reply, c.settings.initSystem); }},
    // Firmware up to 1.06 knows no key mode.
    {protocol::kQueryKeyMode, ReplyField::KeyMode,
     [](const Configuration& c) { return protocol::exchangesKeyMode(c.firmwareVersion); },
     &Configuration::Answered::keyMode,
     [](const char* reply, Configuration& c) { protocol::parseInt(reply, c.settings.keyMode); }},
    {protocol::kQueryInitTime, ReplyField::InitTime, always, &Configuration::Answered::initTime,
     [](const char* reply, Configuration& c) { protocol::parseInt(reply, c.settings.initTime); }},
    {protocol::kQueryDropCounter, ReplyField::DropCounter, always,
     &Configuration::Answered::dropCounter,
     [](const char* reply, Configuration& c) { protocol::parseInt(reply, c.dropCounter); }},
};

} // namespace

Configuration readConfiguration(SerialLink& link, const Configuration& previous) {
    Configuration config = previous;
    config.unanswered = 0;
    config.answered = {};
    config.replies.clear();
    // A missing version reply leaves no firmware version, and no interval
    // state is taken over from an earlier reading.
    config.firmwareVersion = 0.0;
    config.intervalState = 0;
    LongBuffer buffer = {};
    for (const ReadBackQuery& q : kReadBackQueries) {
        if (!q.asked(config)) {
            continue;
        }
        const bool answered = ask(link, buffer, q.query);
        config.answered.*q.answered = answered;
        if (answered) {
            q.take(buffer, config);
            if (q.field) {
                config.replies.push_back(
                    {*q.field, buffer, replyValid(*q.field, buffer, config.settings.dropMode)});
            }
        } else {
            ++config.unanswered;
        }
        // A port that vanishes makes every later query fail; stop there.
        if (link.portLost()) {
            break;
        }
    }
    return config;
}

const Configuration::FieldReply* firstInvalidReply(const Configuration& configuration,
                                                   std::optional<ReplyField> only) {
    for (const Configuration::FieldReply& reply : configuration.replies) {
        if (!reply.valid && (!only || reply.field == *only)) {
            return &reply;
        }
    }
    return nullptr;
}

TransferOutcome runTransfer(SerialLink& link, const TransferPlan& plan, bool save,
                            const std::function<bool()>& keepGoing) {
    TransferOutcome outcome;
    const auto stopping = [&keepGoing, &outcome] {
        outcome.stopped = keepGoing && !keepGoing();
        return outcome.stopped;
    };
    for (const TransferStep& step : transferSteps(plan, save)) {
        outcome.portLost = link.portLost();
        if (outcome.portLost) {
            return outcome;
        }
        switch (step.kind) {
        case TransferStep::Kind::Setting:
            if (stopping()) {
                return outcome;
            }
            protocol::send(link, step.command.c_str());
            if (!link.portLost()) {
                ++outcome.sent;
            }
            break;
        case TransferStep::Kind::ZeroCounter:
            if (stopping()) {
                return outcome;
            }
            protocol::send(link, step.command.c_str());
            break;
        case TransferStep::Kind::ReadCounter: {
            LongBuffer buffer = {};
            int32_t counter = 0;
            if (ask(link, buffer, step.command.c_str()) && protocol::parseInt(buffer, counter)) {
                outcome.counter = counter;
            }
            break;
        }
        case TransferStep::Kind::Save:
            outcome.saved = device::save(link);
            break;
        }
    }
    outcome.portLost = link.portLost();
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
        if (!link.portLost()) {
            pollInt(link, query, reply, r.answered);
        }
    };
    step(protocol::kQueryStatus, r.status);
    step(protocol::kQueryDropCounter, r.dropCounter);
    step(protocol::kQueryOperatingMode, r.operatingMode);
    step(protocol::kQueryDropMode, r.dropMode);
    if (!link.portLost() && wantsIntervalState(r)) {
        step(protocol::kQueryIntervalState, r.intervalState);
    }
    step(protocol::kQueryError, r.error);
    if (!link.portLost()) {
        pollQuery(
            link, protocol::kQueryDropNr, r.dropNr, r.answered,
            [](const char* line, uint32_t& value) { return protocol::parseUnsigned(line, value); });
    }
    return r;
}

} // namespace device
