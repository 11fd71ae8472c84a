#include "CliText.h"
#include "Commands.h"
#include "ConfigurationText.h"
#include "Interruption.h"
#include "device/DeviceTiming.h"
#include "settings/SettingsFields.h"

#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <optional>

namespace {

// What the poll shows of the device; a value stays until a reply replaces it.
struct WatchedState {
    std::optional<int32_t> status;
    std::optional<int32_t> counter;
    std::optional<int32_t> dropMode;
    std::optional<int32_t> intervalState;
    std::optional<int32_t> error;

    bool operator==(const WatchedState&) const = default;
};

template <typename T> void take(const device::Reply<T>& reply, std::optional<int32_t>& value) {
    if (reply.answered && reply.value) {
        value = static_cast<int32_t>(*reply.value);
    }
}

QString watchLine(const Target& target, const WatchedState& state) {
    QStringList parts;
    parts << (state.status == 1 ? text(Text::Running) : text(Text::Idle));
    if (state.counter) {
        parts << QStringLiteral("%1 %2").arg(text(Text::Counter)).arg(*state.counter);
    }
    if (state.dropMode) {
        parts << QStringLiteral("%1 %2").arg(text(Text::DropMode), dropModeName(*state.dropMode));
    }
    if (state.dropMode == 2 && state.intervalState) {
        parts << QStringLiteral("%1 %2").arg(text(Text::IntervalRun), *state.intervalState == 1
                                                                          ? text(Text::Running)
                                                                          : text(Text::Idle));
    }
    if (state.error) {
        parts << errorText(*state.error, false);
    }
    return target.label + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QJsonObject watchObject(const Target& target, const WatchedState& state) {
    QJsonObject object{{QStringLiteral("time"), timestampNow()},
                       {QStringLiteral("port"), target.label},
                       {QStringLiteral("running"), state.status == 1}};
    const auto insert = [&object](const QString& key, const std::optional<int32_t>& value) {
        if (value) {
            object.insert(key, *value);
        }
    };
    insert(QStringLiteral("status"), state.status);
    insert(QStringLiteral("counter"), state.counter);
    insert(settingsKeyName(SettingsKey::DropMode), state.dropMode);
    insert(QStringLiteral("intervalState"), state.intervalState);
    insert(QStringLiteral("error"), state.error);
    if (state.error) {
        object.insert(QStringLiteral("errorText"), errorText(*state.error, true));
    }
    return object;
}

// Polls an identified device until count polls are done, the device or its
// port is gone, the output fails or the run is interrupted.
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
        }
        const device::StatusReplies replies =
            device::pollStatus(session.link, [&state](const device::StatusReplies& sofar) {
                const std::optional<int32_t> mode =
                    sofar.dropMode.value ? sofar.dropMode.value : state.dropMode;
                return mode == 2;
            });
        if (serialTakePortLost(session.link)) {
            return fail(context, target, kNoDevice, text(Text::PortLost).arg(target.label));
        }
        silentPolls = device::silentPollsAfter(silentPolls, replies.answered);
        if (device::deviceCountsAsGone(silentPolls)) {
            return fail(context, target, kNoDevice, text(Text::DeviceSilent).arg(target.label));
        }
        take(replies.status, state.status);
        take(replies.dropCounter, state.counter);
        take(replies.dropMode, state.dropMode);
        take(replies.intervalState, state.intervalState);
        take(replies.error, state.error);
        if (shown != state) {
            context.output.result(watchLine(target, state), watchObject(target, state));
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
