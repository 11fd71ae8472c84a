#include "window/StatusPoll.h"

#include "device/DeviceError.h"
#include "device/DeviceOperations.h"
#include "device/DeviceTiming.h"
#include "serial/SerialLink.h"
#include "settings/BoundedFormat.h"
#include "window/AppContext.h"
#include "window/ChangeIndicator.h"
#include "window/Connection.h"
#include "window/DisplayRules.h"
#include "window/FieldEditing.h"
#include "window/MainView.h"
#include "window/ModeLayout.h"
#include "window/SettingFieldRows.h"
#include "window/TextTable.h"

namespace {

// One poll cycle: the device's replies and what the window does with them.
struct Cycle {
    AppContext& ctx;
    MainView& view;
    const device::StatusReplies& replies;
};

// A value reported by the device replaces the device copy when it differs from
// it, and the edit copy as well when that differs too. An edit not yet sent
// thus survives as long as the device reports its old value. Returns whether
// the edit copy changed, which is when the window follows.
template <typename T> T mirroredEdit(T reported, T device, T edit) {
    return reported == device ? edit : reported;
}

// A reply whose number does not fit its field is no answer: the value stays
// as it was, never a wrapped number.
template <typename T> bool arrived(const device::Reply<T>& reply) {
    return reply.answered && reply.fits;
}

template <typename T> bool mirror(T reported, T& device, T& edit) {
    const T mirrored = mirroredEdit(reported, device, edit);
    device = reported;
    const bool changed = mirrored != edit;
    edit = mirrored;
    return changed;
}

// The device has finished a drop or manual run: show it idle again. Nothing
// is sent; the device stopped by itself.
void endCountedRun(AppContext& ctx, MainView& view) {
    showRun(ctx.appState, view, false);
    ctx.appState.counterAtStart = ctx.deviceFacts.dropCounter;
    view.showRunControls(ctx.deviceSettings.dropMode, false);
}

void pollCounter(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    const device::Reply<int32_t>& counter = cycle.replies.dropCounter;
    if (!arrived(counter)) {
        return;
    }
    MainView& view = cycle.view;
    if (counter.value) {
        ctx.deviceFacts.dropCounter = *counter.value;
    }
    view.showCounter(numberText(ctx.deviceFacts.dropCounter).c_str());
    if (ctx.editSettings.dropMode != DropMode::Drops) {
        showCounterDuration(view, ctx.deviceFacts.dropCounter, ctx.deviceSettings.timeBase);
    }

    if (ctx.deviceSettings.dropMode == DropMode::Interval || !ctx.appState.runShown) {
        return;
    }
    // Unsigned, so that a counter zeroed during the run (below the baseline)
    // counts as far beyond the target and ends the run.
    const uint32_t counted = static_cast<uint32_t>(ctx.deviceFacts.dropCounter) -
                             static_cast<uint32_t>(ctx.appState.counterAtStart);
    if (counted >= ctx.deviceSettings.dropNr || cycle.replies.status.value.value_or(0) != 1) {
        endCountedRun(ctx, view);
    }
}

void pollOperatingMode(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    const device::Reply<OperatingMode>& reported = cycle.replies.operatingMode;
    if (arrived(reported)) {
        mirror(reported.value.value_or(OperatingMode::Upright), ctx.deviceSettings.operatingMode,
               ctx.editSettings.operatingMode);
    }
}

// The device switched its drop mode itself: lay the window out for it and
// show no run, since a run of the old mode has ended with the switch.
void switchLayout(AppContext& ctx, MainView& view, DropMode from, DropMode mode) {
    if (!modelayout::hasLayout(mode)) {
        return;
    }
    view.offerStart(mode != DropMode::Interval);
    showRun(ctx.appState, view, false);
    ctx.appState.counterAtStart = ctx.deviceFacts.dropCounter;
    view.showCounterCaption(ctx.text(modelayout::counterLabel(mode)));
    if (mode != DropMode::Drops) {
        view.showDropMode(mode);
    }
    const bool amongInverseModes = dispensesByDuration(from) && mode != DropMode::Drops;
    view.showLayout(mode, !amongInverseModes);
    modelayout::showIntervalLampFor(view, mode, ctx.deviceSettings.interval);
}

void pollDropMode(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    const device::Reply<DropMode>& reported = cycle.replies.dropMode;
    if (!arrived(reported)) {
        return;
    }
    const DropMode mode = reported.value.value_or(DropMode::Drops);
    const DropMode shown = ctx.editSettings.dropMode;
    if (mirror(mode, ctx.deviceSettings.dropMode, ctx.editSettings.dropMode)) {
        switchLayout(ctx, cycle.view, shown, mode);
    }
}

// Keeps the Start button in step with an interval run, whether it ended or
// was started at the device.
void pollIntervalState(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    if (ctx.editSettings.dropMode != DropMode::Interval) {
        return;
    }
    MainView& view = cycle.view;
    const bool shownRunning = ctx.appState.runShown;
    if (!arrived(cycle.replies.intervalState)) {
        return;
    }
    const int32_t intervalState = cycle.replies.intervalState.value.value_or(0);
    // A state other than 0 (idle) and 1 (running) changes nothing.
    const bool running = intervalState == 1;
    if ((running || intervalState == 0) && running != shownRunning) {
        showRun(ctx.appState, view, running);
        view.showRunControls(DropMode::Interval, running);
    }
}

void pollError(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    const device::Reply<int32_t>& error = cycle.replies.error;
    if (!arrived(error)) {
        return;
    }
    if (error.value) {
        ctx.deviceFacts.lastError = *error.value;
    }
    const int32_t code = ctx.deviceFacts.lastError;
    if (ctx.appState.errorStatusShown && code == ctx.appState.shownError) {
        return;
    }
    char status[64];
    switch (device::deviceErrorOf(code)) {
    case device::DeviceError::None:
        boundedFormat(status, sizeof status, "OK");
        break;
    case device::DeviceError::SensorOverdriven:
        boundedFormat(status, sizeof status, "Error E%i (%s)", code,
                      ctx.text(TXT_DROP_SENSOR_OVERDRIVEN));
        break;
    case device::DeviceError::NoSensor:
        boundedFormat(status, sizeof status, "Error E%i (%s)", code, ctx.text(TXT_NO_DROP_SENSOR));
        break;
    case device::DeviceError::Unnamed:
        boundedFormat(status, sizeof status, "Error E%i", code);
        break;
    }
    cycle.view.showStatus(status);
    ctx.appState.shownError = code;
    ctx.appState.errorStatusShown = true;
}

void pollDropNr(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    const device::Reply<uint32_t>& reported = cycle.replies.dropNr;
    if (!arrived(reported)) {
        return;
    }
    const uint32_t dropNr = reported.value.value_or(0);
    if (mirror(dropNr, ctx.deviceSettings.dropNr, ctx.editSettings.dropNr)) {
        showFieldsOf(ctx, cycle.view, SettingsKey::DropNr, asShown(ctx.deviceSettings));
    }
}

using PollStep = void (*)(Cycle&);
constexpr PollStep kPollSteps[] = {pollCounter,       pollOperatingMode, pollDropMode,
                                   pollIntervalState, pollError,         pollDropNr};

// The poll's queries, then what the window makes of their replies, in the
// same order (kPollSteps; the status reply has no step of its own, the
// counter's step reads it). The interval state is asked only when, with the
// drop mode just reported, the window is in interval mode. Returns how many
// queries the device answered.
int runExchanges(AppContext& ctx, MainView& view) {
    const device::StatusReplies replies =
        device::pollStatus(ctx.serialLink, [&ctx](const device::StatusReplies& soFar) {
            DropMode editMode = ctx.editSettings.dropMode;
            if (arrived(soFar.dropMode)) {
                editMode = mirroredEdit(soFar.dropMode.value.value_or(DropMode::Drops),
                                        ctx.deviceSettings.dropMode, editMode);
            }
            return editMode == DropMode::Interval;
        });
    Cycle cycle{ctx, view, replies};
    for (const PollStep step : kPollSteps) {
        step(cycle);
    }
    return replies.answered;
}

// Counts down the hold-off. The expiry of the hold-off that follows a connect
// leaves Send and Save as they are; any later one enables them again.
void countDownHoldoff(AppContext& ctx, MainView& view) {
    --ctx.appState.pollHoldoff;
    if (ctx.appState.pollHoldoff > 0) {
        return;
    }
    if (ctx.appState.firstHoldoff) {
        ctx.appState.firstHoldoff = false;
        return;
    }
    view.offerTransfer(true);
}

// Marks a tick as running for as long as it lasts.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

} // namespace

void StatusPoll::tick(AppContext& ctx, MainView& view) {
    // A tick that arrives while a cycle runs (from a nested event loop) is
    // dropped: cycles never overlap.
    if (tickRunning_) {
        return;
    }
    const BusyGuard guard(tickRunning_);

    if (serialTakePortLost(ctx.serialLink)) {
        showPortLost(ctx, view);
        return;
    }
    // A tick still queued when the connection ended has nothing to poll.
    if (!ctx.serialLink.isOpen()) {
        return;
    }
    if (ctx.appState.pollHoldoff > 0) {
        countDownHoldoff(ctx, view);
        return;
    }
    const int answered = runExchanges(ctx, view);
    if (serialTakePortLost(ctx.serialLink)) {
        showPortLost(ctx, view);
        return;
    }
    ctx.appState.silentCycles = device::silentPollsAfter(ctx.appState.silentCycles, answered);
    if (device::deviceCountsAsGone(ctx.appState.silentCycles)) {
        showDeviceSilent(ctx, view);
        return;
    }
    updateChangeIndicator(ctx, view);
}
