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

// Formats the query into the buffer and reads the reply back into it; the
// reply's length, a NUL inside counted, into length.
bool ask(SerialLink& link, LongBuffer& buffer, const char* query, size_t& length) {
    boundedFormat(buffer, sizeof buffer, "%s", query);
    return protocol::exchangeInPlace(link, buffer, kLongBufferSize - 1, &length);
}

// The counter in a reply read into buffer; none when the reply holds no
// number or one that does not fit.
std::optional<int32_t> counterIn(const char* buffer, size_t length) {
    int32_t counter = 0;
    if (replyFits(ReplyField::DropCounter, std::string_view(buffer, length)) &&
        protocol::parseInt(buffer, counter)) {
        return counter;
    }
    return std::nullopt;
}

// A poll query into its reply: whether a line came, the line, and its number.
template <typename T, typename Parse>
void pollQuery(SerialLink& link, const char* query, ReplyField field, Reply<T>& reply,
               int& answered, Parse parse) {
    char command[kLongBufferSize] = {};
    char line[kPollReplySize] = {};
    size_t length = 0;
    boundedFormat(command, sizeof command, "%s", query);
    reply.answered = protocol::exchange(link, command, line, kPollReplySize - 1, &length);
    if (!reply.answered) {
        return;
    }
    ++answered;
    reply.text.assign(line, length);
    reply.fits = replyFits(field, reply.text);
    T value{};
    if (reply.fits && parse(line, value)) {
        reply.value = value;
    }
}

void pollNumber(SerialLink& link, const char* query, ReplyField field, Reply<int32_t>& reply,
                int& answered) {
    pollQuery(link, query, field, reply, answered,
              [](const char* line, int32_t& value) { return protocol::parseInt(line, value); });
}

template <typename Mode>
requires std::is_enum_v<Mode>
void pollNumber(SerialLink& link, const char* query, ReplyField field, Reply<Mode>& reply,
                int& answered) {
    pollQuery(link, query, field, reply, answered,
              [](const char* line, Mode& value) { return protocol::parseMode(line, value); });
}

void sendShort(SerialLink& link, const char* command) {
    char buffer[kRunBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, "%s", command);
    protocol::send(link, buffer);
}

// The firmware version a whole version line gives: none from a line with a
// NUL inside, whose words the reader would see cut.
double versionOf(const std::string& line) {
    if (line.find('\0') != std::string::npos) {
        return 0.0;
    }
    return protocol::parseFirmwareVersion(line.c_str());
}

} // namespace

Identification identify(SerialLink& link) {
    Identification id;
    LongBuffer buffer = {};
    size_t length = 0;
    id.answered = ask(link, buffer, protocol::kQueryVersion, length);
    if (id.answered) {
        id.versionLine.assign(buffer, length);
        id.firmwareVersion = versionOf(id.versionLine);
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
    void (*take)(const std::string& reply, Configuration&);
};

bool always(const Configuration&) {
    return true;
}

constexpr ReadBackQuery kReadBackQueries[] = {
    {protocol::kQueryVersion, std::nullopt, always, &Configuration::Answered::version,
     [](const std::string& reply, Configuration& c) {
         c.versionLine = reply;
         c.firmwareVersion = versionOf(reply);
     }},
    {protocol::kQueryOperatingMode, ReplyField::OperatingMode, always,
     &Configuration::Answered::operatingMode,
     [](const std::string& reply, Configuration& c) {
         protocol::parseMode(reply.c_str(), c.settings.operatingMode);
     }},
    {protocol::kQueryDropMode, ReplyField::DropMode, always, &Configuration::Answered::dropMode,
     [](const std::string& reply, Configuration& c) {
         protocol::parseMode(reply.c_str(), c.settings.dropMode);
     }},
    // A device in interval mode tells whether an interval run is going on.
    {protocol::kQueryIntervalState, ReplyField::IntervalState,
     [](const Configuration& c) { return c.settings.dropMode == DropMode::Interval; },
     &Configuration::Answered::intervalState,
     [](const std::string& reply, Configuration& c) {
         protocol::parseInt(reply.c_str(), c.intervalState);
     }},
    {protocol::kQueryDropNr, ReplyField::DropNr, always, &Configuration::Answered::dropNr,
     [](const std::string& reply, Configuration& c) {
         protocol::parseUnsigned(reply.c_str(), c.settings.dropNr);
     }},
    {protocol::kQueryLeadTime, ReplyField::LeadTime, always, &Configuration::Answered::leadTime,
     [](const std::string& reply, Configuration& c) {
         protocol::parseUnsigned(reply.c_str(), c.settings.leadTime);
     }},
    {protocol::kQueryInterval, ReplyField::Interval, always, &Configuration::Answered::interval,
     [](const std::string& reply, Configuration& c) {
         protocol::parseTwoUnsigned(reply.c_str(), c.settings.interval,
                                    c.settings.intervalDispense);
     }},
    {protocol::kQueryTimeBase, ReplyField::TimeBase, always, &Configuration::Answered::timeBase,
     [](const std::string& reply, Configuration& c) {
         protocol::parseTimeBase(reply.c_str(), c.settings.timeBase);
     }},
    {protocol::kQueryInitSystem, ReplyField::InitSystem, always,
     &Configuration::Answered::initSystem,
     [](const std::string& reply, Configuration& c) {
         protocol::parseInt(reply.c_str(), c.settings.initSystem);
     }},
    // Firmware up to 1.06 knows no key mode.
    {protocol::kQueryKeyMode, ReplyField::KeyMode,
     [](const Configuration& c) { return protocol::exchangesKeyMode(c.firmwareVersion); },
     &Configuration::Answered::keyMode,
     [](const std::string& reply, Configuration& c) {
         protocol::parseMode(reply.c_str(), c.settings.keyMode);
     }},
    {protocol::kQueryInitTime, ReplyField::InitTime, always, &Configuration::Answered::initTime,
     [](const std::string& reply, Configuration& c) {
         protocol::parseInt(reply.c_str(), c.settings.initTime);
     }},
    {protocol::kQueryDropCounter, ReplyField::DropCounter, always,
     &Configuration::Answered::dropCounter,
     [](const std::string& reply, Configuration& c) {
         protocol::parseInt(reply.c_str(), c.dropCounter);
     }},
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
        size_t length = 0;
        const bool answered = ask(link, buffer, q.query, length);
        config.answered.*q.answered = answered;
        if (answered) {
            const std::string reply(buffer, length);
            if (!q.field || replyFits(*q.field, reply)) {
                q.take(reply, config);
            }
            if (q.field) {
                config.replies.push_back(
                    {*q.field, reply, replyValid(*q.field, reply, config.settings.dropMode)});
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
            size_t length = 0;
            if (ask(link, buffer, step.command.c_str(), length)) {
                outcome.counter = counterIn(buffer, length);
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
    size_t length = 0;
    if (protocol::exchangeInPlace(link, buffer, kRunBufferSize - 1, &length)) {
        baseline = counterIn(buffer, length);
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
    const auto step = [&](const char* query, ReplyField field, auto& reply) {
        if (!link.portLost()) {
            pollNumber(link, query, field, reply, r.answered);
        }
    };
    step(protocol::kQueryStatus, ReplyField::Status, r.status);
    step(protocol::kQueryDropCounter, ReplyField::DropCounter, r.dropCounter);
    step(protocol::kQueryOperatingMode, ReplyField::OperatingMode, r.operatingMode);
    step(protocol::kQueryDropMode, ReplyField::DropMode, r.dropMode);
    if (!link.portLost() && wantsIntervalState(r)) {
        step(protocol::kQueryIntervalState, ReplyField::IntervalState, r.intervalState);
    }
    step(protocol::kQueryError, ReplyField::Error, r.error);
    if (!link.portLost()) {
        pollQuery(
            link, protocol::kQueryDropNr, ReplyField::DropNr, r.dropNr, r.answered,
            [](const char* line, uint32_t& value) { return protocol::parseUnsigned(line, value); });
    }
    return r;
}

} // namespace device
