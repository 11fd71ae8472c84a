#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/ConfigurationText.h"
#include "cli/Interruption.h"
#include "device/DeviceTiming.h"
#include "settings/SettingsFields.h"

#include "device/PrintableText.h"
#include "device/ReplyValidity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

namespace {

// One watched value: the last valid answer, or the last answer when it was no
// valid value of its field (then said as it came, never taken as a number).
template <typename Value = int32_t> struct Watched {
    std::optional<Value> value;
    std::optional<std::string> invalid;

    bool known() const { return value || invalid; }
    bool operator==(const Watched&) const = default;
};

// What the poll shows of the device; a value stays until a reply replaces it.
struct WatchedState {
    Watched<> status;
    Watched<> counter;
    Watched<DropMode> dropMode;
    Watched<> intervalState;
    Watched<> error;

    bool operator==(const WatchedState&) const = default;
};

// Takes an answered reply by the command line's reply rules: a valid one as
// its number, any other as the text it was. An unanswered query leaves the
// value as it was.
template <typename T, typename Value>
void take(const device::Reply<T>& reply, device::ReplyField field, DropMode dropMode,
          Watched<Value>& watched) {
    if (!reply.answered) {
        return;
    }
    if (device::replyValid(field, reply.text, dropMode) && reply.value) {
        watched.value = static_cast<Value>(*reply.value);
        watched.invalid.reset();
    } else {
        watched.value.reset();
        watched.invalid = reply.text;
    }
}

// The reply as it stands in quotes: escaped, a quote inside too.
QString quotedReply(const std::string& reply) {
    return printableText(reply).replace(QLatin1Char('"'), QLatin1String("\\\""));
}

QString invalidPart(Text label, const std::string& reply) {
    return text(Text::InvalidValue).arg(text(label), quotedReply(reply));
}

QString watchLine(const Target& target, const WatchedState& state, const QDateTime& now) {
    QStringList parts;
    if (state.status.invalid) {
        parts << invalidPart(Text::Status, *state.status.invalid);
    } else {
        parts << (state.status.value == 1 ? text(Text::Running) : text(Text::Idle));
    }
    if (state.counter.value) {
        parts << QStringLiteral("%1 %2").arg(text(Text::Counter)).arg(*state.counter.value);
    } else if (state.counter.invalid) {
        parts << invalidPart(Text::Counter, *state.counter.invalid);
    }
    if (state.dropMode.value) {
        parts << QStringLiteral("%1 %2").arg(text(Text::DropMode),
                                             dropModeName(*state.dropMode.value));
    } else if (state.dropMode.invalid) {
        parts << invalidPart(Text::DropMode, *state.dropMode.invalid);
    }
    if (state.intervalState.value) {
        parts << QStringLiteral("%1 %2").arg(text(Text::IntervalRun),
                                             *state.intervalState.value == 1 ? text(Text::Running)
                                                                             : text(Text::Idle));
    } else if (state.intervalState.invalid) {
        parts << invalidPart(Text::IntervalRun, *state.intervalState.invalid);
    }
    if (state.error.value) {
        parts << errorText(*state.error.value, false);
    } else if (state.error.invalid) {
        parts << invalidPart(Text::ErrorLabel, *state.error.invalid);
    }
    // The local time first, to the millisecond, as a serial terminal stamps
    // its lines.
    return now.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + target.label +
           QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QJsonObject watchObject(const Target& target, const WatchedState& state, const QDateTime& now) {
    QJsonObject object{{QStringLiteral("time"), now.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("port"), target.label}};
    if (!state.status.invalid) {
        object.insert(QStringLiteral("running"), state.status.value == 1);
    }
    QJsonObject invalid;
    const auto insert = [&object, &invalid](const QString& key, const auto& watched) {
        if (watched.value) {
            object.insert(key, static_cast<int>(*watched.value));
        } else if (watched.invalid) {
            invalid.insert(key, printableText(*watched.invalid));
        }
    };
    insert(QStringLiteral("status"), state.status);
    insert(QStringLiteral("counter"), state.counter);
    insert(settingsKeyName(SettingsKey::DropMode), state.dropMode);
    insert(QStringLiteral("intervalState"), state.intervalState);
    insert(QStringLiteral("error"), state.error);
    if (state.error.value) {
        object.insert(QStringLiteral("errorText"), errorText(*state.error.value, true));
    }
    if (!invalid.isEmpty()) {
        object.insert(QStringLiteral("invalid"), invalid);
    }
    return object;
}

// Takes one poll's replies into the state. The interval state belongs to
// interval mode: it is asked only there and dropped once the device has left
// it, so that no stale run is shown.
void takePoll(const device::StatusReplies& replies, WatchedState& state) {
    const DropMode mode = state.dropMode.value.value_or(DropMode::Drops);
    take(replies.status, device::ReplyField::Status, mode, state.status);
    take(replies.dropCounter, device::ReplyField::DropCounter, mode, state.counter);
    take(replies.dropMode, device::ReplyField::DropMode, mode, state.dropMode);
    take(replies.intervalState, device::ReplyField::IntervalState, mode, state.intervalState);
    take(replies.error, device::ReplyField::Error, mode, state.error);
    if (state.dropMode.value != DropMode::Interval) {
        state.intervalState = {};
    }
}

// The drop mode the device is in as far as this poll tells: its valid reply,
// else the one shown.
bool inIntervalMode(const device::StatusReplies& sofar, const WatchedState& state) {
    const device::Reply<DropMode>& reply = sofar.dropMode;
    if (reply.answered) {
        return device::replyValid(device::ReplyField::DropMode, reply.text,
                                  state.dropMode.value.value_or(DropMode::Drops)) &&
               reply.value == DropMode::Interval;
    }
    return state.dropMode.value == DropMode::Interval;
}

// Polls an identified device until count polls are done, the device or its
// port is gone, the output fails or nobody reads it any more, or the run is
// interrupted.
int watchDevice(const CommandContext& context, DeviceSession& session) {
    const Target& target = session.target;
    const int count = context.invocation.count;
    WatchedState state;
    std::optional<WatchedState> shown;
    int silentPolls = 0;
    auto nextPoll = std::chrono::steady_clock::now();
    for (int poll = 0; count == 0 || poll < count; ++poll) {
        if (poll > 0) {
            nextPoll += device::kPollPeriod;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                nextPoll - std::chrono::steady_clock::now());
            if (waitForInterruption(static_cast<int>(std::max<int64_t>(wait.count(), 0)))) {
                return interrupted(context, target, text(Text::Interrupted).arg(target.label));
            }
            // A reader that went away (a closed pipe: `watch | head -1`) is
            // noticed at once, not at the next change, which an idle device
            // may never bring; polling on would only keep the port.
            if (context.output.readerGone()) {
                return static_cast<int>(kOutputFailed);
            }
        }
        const device::StatusReplies replies =
            device::pollStatus(session.link, [&state](const device::StatusReplies& sofar) {
                return inIntervalMode(sofar, state);
            });
        if (serialTakePortLost(session.link)) {
            return fail(context, target, kNoDevice, text(Text::PortLost).arg(target.label));
        }
        silentPolls = device::silentPollsAfter(silentPolls, replies.answered);
        if (device::deviceCountsAsGone(silentPolls)) {
            return fail(context, target, kNoDevice, text(Text::DeviceSilent).arg(target.label));
        }
        takePoll(replies, state);
        if (shown != state) {
            const QDateTime now = QDateTime::currentDateTime();
            context.output.result(watchLine(target, state, now), watchObject(target, state, now));
            shown = state;
            // Nobody reads any more (a full disk, a closed pipe): polling on
            // would only keep the port.
            if (context.output.failed()) {
                return static_cast<int>(kOutputFailed);
            }
        }
    }
    return static_cast<int>(kDone);
}

} // namespace

int runWatch(CommandContext& context) {
    return onEachDevice(
        context, Reading::Identification,
        [&context](DeviceSession& session) { return watchDevice(context, session); }, nullptr,
        Turns::AllAtOnce);
}
