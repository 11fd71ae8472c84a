#include "window/DispensingCommands.h"

#include "device/Protocol.h"
#include "settings/BoundedFormat.h"
#include "window/AppContext.h"
#include "window/ControlGroups.h"
#include "window/MainView.h"

#include <span>

namespace {

constexpr int kCommandBufferSize = 32;
constexpr int kZeroBufferSize = 16;

// The controls a run in the device's drop mode keeps the operator from
// changing; empty for a drop mode the window does not know.
std::span<const ControlId> runLock(int32_t dropMode) {
    switch (dropMode) {
    case 0:
        return controlgroups::kDropRunLock;
    case 1:
        return controlgroups::kManualRunLock;
    case 2:
        return controlgroups::kIntervalRunLock;
    default:
        return {};
    }
}

void sendCommand(SerialLink& link, const char* command) {
    char buffer[kCommandBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, "%s", command);
    protocol::send(link, buffer);
}

void showRunning(MainView& view, int32_t dropMode) {
    view.enable(IDC_STOP, true);
    controlgroups::enableAll(view, runLock(dropMode), false);
}

void showIdle(MainView& view, int32_t dropMode) {
    view.enable(IDC_STOP, false);
    controlgroups::enableAll(view, runLock(dropMode), true);
}

// A drop or manual run: the counter now is the baseline from which the poll
// measures the run's end.
void startCountedRun(AppContext& ctx, MainView& view) {
    char buffer[kCommandBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kQueryDropCounter);
    if (protocol::exchangeInPlace(ctx.serialLink, buffer, kCommandBufferSize - 1)) {
        protocol::parseInt(buffer, ctx.appState.counterAtStart);
    }
    boundedFormat(buffer, sizeof buffer, protocol::kDrop,
                  static_cast<int32_t>(ctx.deviceSettings.dropNr));
    protocol::send(ctx.serialLink, buffer);
    showRunning(view, ctx.deviceSettings.dropMode);
}

void stopCountedRun(AppContext& ctx, MainView& view) {
    sendCommand(ctx.serialLink, protocol::kStop);
    ctx.appState.counterAtStart = ctx.appState.dropCounter;
    showIdle(view, ctx.deviceSettings.dropMode);
}

} // namespace

void onStartToggled(AppContext& ctx, MainView& view) {
    const bool checked = view.check(IDC_START) == 1;
    switch (ctx.deviceSettings.dropMode) {
    case 0:
    case 1:
        if (checked) {
            startCountedRun(ctx, view);
        } else {
            stopCountedRun(ctx, view);
        }
        break;
    case 2:
        sendCommand(ctx.serialLink, checked ? protocol::kIntervalStart : protocol::kIntervalStop);
        if (checked) {
            showRunning(view, 2);
        } else {
            showIdle(view, 2);
        }
        break;
    default:
        break;
    }
}

void onStop(AppContext& ctx, MainView& view) {
    const int32_t dropMode = ctx.deviceSettings.dropMode;
    if (dropMode == 2) {
        sendCommand(ctx.serialLink, protocol::kIntervalStop);
        view.setCheck(IDC_START, 0);
        showIdle(view, 2);
        return;
    }
    sendCommand(ctx.serialLink, protocol::kStop);
    view.setCheck(IDC_START, 0);
    ctx.appState.counterAtStart = ctx.appState.dropCounter;
    showIdle(view, dropMode);
}

void onZero(AppContext& ctx, MainView& view) {
    char buffer[kZeroBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kClearDropCounter);
    protocol::send(ctx.serialLink, buffer);

    // A counted run goes on at the device from the zeroed counter. Its
    // baseline moves down by the count the window last knew, so the drops
    // already counted still count and the poll does not take the counter's
    // fall for the run's end. The window's counter is now the device's 0, so
    // a second Zero before the next poll moves the baseline no further.
    const int32_t dropMode = ctx.deviceSettings.dropMode;
    if ((dropMode == 0 || dropMode == 1) && view.check(IDC_START) == 1) {
        ctx.appState.counterAtStart =
            static_cast<int32_t>(static_cast<uint32_t>(ctx.appState.counterAtStart) -
                                 static_cast<uint32_t>(ctx.appState.dropCounter));
        ctx.appState.dropCounter = 0;
    }
}
