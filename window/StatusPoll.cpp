#include "window/StatusPoll.h"

#include "device/Protocol.h"
#include "serial/SerialLink.h"
#include "settings/BoundedFormat.h"
#include "window/AppContext.h"
#include "window/ChangeIndicator.h"
#include "window/Connection.h"
#include "window/ControlGroups.h"
#include "window/MainView.h"
#include "window/TextTable.h"

namespace {

constexpr int kCommandBufferSize = 64;
constexpr int kReplyBufferSize = 16;
constexpr int kReplyMaxChars = kReplyBufferSize - 1;
// Poll cycles in a row without a single answer after which the device counts
// as gone.
constexpr int32_t kSilentCyclesUntilLost = 3;

// Device error codes the window names; every other code is shown by number.
constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorSensorOverdriven = 20;
constexpr int32_t kErrorNoSensor = 21;

// One poll cycle: its two buffers and the replies that only this cycle uses,
// each 0 until a reply sets it.
struct Cycle {
    AppContext& ctx;
    MainView& view;
    char command[kCommandBufferSize] = {};
    char reply[kReplyBufferSize] = {};
    int32_t status = 0;
    int32_t operatingMode = 0;
    int32_t dropMode = 0;
    int32_t intervalState = 0;
    uint32_t dropNr = 0;
    int answered = 0;

    // Returns whether a reply came; without one the step does nothing more.
    bool ask(const char* query) {
        boundedFormat(command, sizeof command, "%s", query);
        const bool replied = protocol::exchange(ctx.serialLink, command, reply, kReplyMaxChars);
        answered += replied ? 1 : 0;
        return replied;
    }
};

// A value reported by the device replaces the device copy when it differs from
// it, and the edit copy as well when that differs too. An edit not yet sent
// thus survives as long as the device reports its old value. Returns whether
// the edit copy changed, which is when the window follows.
template <typename T> bool mirror(T reported, T& device, T& edit) {
    if (reported == device) {
        return false;
    }
    device = reported;
    if (edit == reported) {
        return false;
    }
    edit = reported;
    return true;
}

void setNumber(MainView& view, ControlId id, int32_t value) {
    char text[16];
    boundedFormat(text, sizeof text, "%d", value);
    view.setText(id, text);
}

void drainWaitingLine(Cycle& cycle) {
    protocol::drainTerminator(cycle.ctx.serialLink);
}

void pollStatus(Cycle& cycle) {
    if (cycle.ask(protocol::kQueryStatus)) {
        protocol::parseInt(cycle.reply, cycle.status);
    }
}

// The device has finished a drop or manual run: show it idle again. Nothing
// is sent; the device stopped by itself.
void endCountedRun(AppContext& ctx, MainView& view) {
    view.enable(IDC_STOP, false);
    view.setCheck(IDC_START, 0);
    ctx.appState.counterAtStart = ctx.appState.dropCounter;
    if (ctx.deviceSettings.dropMode == 0) {
        controlgroups::enableAll(view, controlgroups::kDropRunLock, true);
    } else if (ctx.deviceSettings.dropMode == 1) {
        controlgroups::enableAll(view, controlgroups::kManualRunLock, true);
    }
}

void pollCounter(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    if (!cycle.ask(protocol::kQueryDropCounter)) {
        return;
    }
    MainView& view = cycle.view;
    protocol::parseInt(cycle.reply, ctx.appState.dropCounter);
    setNumber(view, IDC_COUNTER, ctx.appState.dropCounter);
    if (ctx.editSettings.dropMode != 0) {
        char display[64];
        formatSignedDuration(display, sizeof display, ctx.appState.dropCounter,
                             ctx.deviceSettings.timeBase);
        view.setText(IDC_COUNTER_TIME, display);
    }

    if (ctx.deviceSettings.dropMode == 2 || view.check(IDC_START) == 0) {
        return;
    }
    // Unsigned, so that a counter zeroed during the run (below the baseline)
    // counts as far beyond the target and ends the run.
    const uint32_t counted = static_cast<uint32_t>(ctx.appState.dropCounter) -
                             static_cast<uint32_t>(ctx.appState.counterAtStart);
    if (counted >= ctx.deviceSettings.dropNr || cycle.status != 1) {
        endCountedRun(ctx, view);
    }
}

void pollOperatingMode(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    if (!cycle.ask(protocol::kQueryOperatingMode)) {
        return;
    }
    protocol::parseInt(cycle.reply, cycle.operatingMode);
    mirror(cycle.operatingMode, ctx.deviceSettings.operatingMode, ctx.editSettings.operatingMode);
}

// The device switched its drop mode itself: lay the window out for it and
// show no run, since a run of the old mode has ended with the switch.
void switchLayout(AppContext& ctx, MainView& view, int32_t mode) {
    if (mode < 0 || mode > 2) {
        return;
    }
    view.enable(IDC_START, mode != 2);
    view.setCheck(IDC_START, 0);
    ctx.appState.counterAtStart = ctx.appState.dropCounter;
    view.setText(IDC_COUNTER_LABEL, ctx.text(mode == 0 ? TXT_COUNTER : TXT_DISPENSING_DURATION));
    if (mode == 0) {
        controlgroups::enableAll(view, controlgroups::kUpright, true);
        return;
    }
    view.comboSelect(IDC_DISPENSE_MODE, mode == 2 ? 1 : 0);
    controlgroups::enableAll(view, controlgroups::kManual, mode == 1);
    controlgroups::enableAll(view, controlgroups::kInterval, mode == 2);
    BitmapId lamp = BitmapId::IDB_LED_GREY;
    if (mode == 2) {
        lamp = intervalValid(ctx.deviceSettings.interval) ? BitmapId::IDB_LED_GREEN
                                                          : BitmapId::IDB_LED_RED;
    }
    view.setPicture(IDC_INTERVAL_LED, lamp);
}

void pollDropMode(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    if (!cycle.ask(protocol::kQueryDropMode)) {
        return;
    }
    protocol::parseInt(cycle.reply, cycle.dropMode);
    if (mirror(cycle.dropMode, ctx.deviceSettings.dropMode, ctx.editSettings.dropMode)) {
        switchLayout(ctx, cycle.view, cycle.dropMode);
    }
}

// Keeps the Start button in step with an interval run, whether it ended or
// was started at the device.
void pollIntervalState(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    if (ctx.editSettings.dropMode != 2) {
        return;
    }
    MainView& view = cycle.view;
    const bool shownRunning = view.check(IDC_START) != 0;
    if (!cycle.ask(protocol::kQueryIntervalState)) {
        return;
    }
    protocol::parseInt(cycle.reply, cycle.intervalState);
    if (shownRunning && cycle.intervalState == 0) {
        view.enable(IDC_STOP, false);
        view.setCheck(IDC_START, 0);
        controlgroups::enableAll(view, controlgroups::kIntervalRunLock, true);
    } else if (!shownRunning && cycle.intervalState == 1) {
        view.setCheck(IDC_START, 1);
        view.enable(IDC_STOP, true);
        controlgroups::enableAll(view, controlgroups::kIntervalRunLock, false);
    }
}

void pollError(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    if (!cycle.ask(protocol::kQueryError)) {
        return;
    }
    protocol::parseInt(cycle.reply, ctx.appState.lastError);
    const int32_t code = ctx.appState.lastError;
    if (ctx.appState.errorStatusShown && code == ctx.appState.shownError) {
        return;
    }
    char status[64];
    if (code == kErrorNone) {
        boundedFormat(status, sizeof status, "OK");
    } else if (code == kErrorSensorOverdriven) {
        boundedFormat(status, sizeof status, "Error E%i (%s)", code,
                      ctx.text(TXT_DROP_SENSOR_OVERDRIVEN));
    } else if (code == kErrorNoSensor) {
        boundedFormat(status, sizeof status, "Error E%i (%s)", code, ctx.text(TXT_NO_DROP_SENSOR));
    } else {
        boundedFormat(status, sizeof status, "Error E%i", code);
    }
    cycle.view.setText(IDC_STATUS_TEXT, status);
    ctx.appState.shownError = code;
    ctx.appState.errorStatusShown = true;
}

void pollDropNr(Cycle& cycle) {
    AppContext& ctx = cycle.ctx;
    if (!cycle.ask(protocol::kQueryDropNr)) {
        return;
    }
    protocol::parseUnsigned(cycle.reply, cycle.dropNr);
    if (mirror(cycle.dropNr, ctx.deviceSettings.dropNr, ctx.editSettings.dropNr)) {
        const int32_t shown = static_cast<int32_t>(cycle.dropNr);
        setNumber(cycle.view, IDC_PRESS_DURATION, shown);
        setNumber(cycle.view, IDC_DROP_COUNT, shown);
    }
}

using PollStep = void (*)(Cycle&);
constexpr PollStep kPollSteps[] = {drainWaitingLine,  pollStatus,   pollCounter,
                                   pollOperatingMode, pollDropMode, pollIntervalState,
                                   pollError,         pollDropNr};

// Steps A to H. Once the port has gone the remaining steps would only talk to
// a closed channel, so they are left out. Returns how many queries the device
// answered.
int runExchanges(AppContext& ctx, MainView& view) {
    Cycle cycle{ctx, view};
    for (const PollStep step : kPollSteps) {
        step(cycle);
        if (ctx.serialLink.portLost) {
            break;
        }
    }
    return cycle.answered;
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
    view.enable(IDC_SEND_SETTINGS, true);
    view.enable(IDC_SAVE_SETTINGS, true);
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

void onTimer(AppContext& ctx, MainView& view, int timerId) {
    if (timerId != kStatusTimerId) {
        return;
    }
    // A tick that arrives while a cycle runs (from a nested event loop) is
    // dropped: cycles never overlap.
    if (ctx.pollBusy) {
        return;
    }
    const BusyGuard guard(ctx.pollBusy);

    if (serialTakePortLost(ctx.serialLink)) {
        onPortLost(ctx, view);
        return;
    }
    // A tick still queued when the connection ended has nothing to poll.
    if (!ctx.serialLink.isOpen) {
        return;
    }
    if (ctx.appState.pollHoldoff > 0) {
        countDownHoldoff(ctx, view);
        return;
    }
    const int answered = runExchanges(ctx, view);
    if (serialTakePortLost(ctx.serialLink)) {
        onPortLost(ctx, view);
        return;
    }
    // A device that has stopped answering (switched off behind an adapter that
    // stays plugged in) would otherwise block every cycle for the whole wait
    // and leave its last values on screen as if they were current.
    ctx.appState.silentCycles = answered > 0 ? 0 : ctx.appState.silentCycles + 1;
    if (ctx.appState.silentCycles >= kSilentCyclesUntilLost) {
        onDeviceSilent(ctx, view);
        return;
    }
    updateChangeIndicator(ctx, view);
}
