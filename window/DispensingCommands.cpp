#include "window/DispensingCommands.h"

#include "device/DeviceOperations.h"
#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"

#include <optional>

namespace {

// A drop or manual run: the counter now is the baseline from which the poll
// measures the run's end.
void startCountedRun(AppContext& ctx, MainView& view) {
    if (const std::optional<int32_t> baseline =
            device::startCountedRun(ctx.serialLink, ctx.deviceSettings.dropNr)) {
        ctx.appState.counterAtStart = *baseline;
    }
    view.showRunControls(ctx.deviceSettings.dropMode, true);
}

void stopCountedRun(AppContext& ctx, MainView& view) {
    device::stopRun(ctx.serialLink);
    ctx.appState.counterAtStart = ctx.deviceFacts.dropCounter;
    view.showRunControls(ctx.deviceSettings.dropMode, false);
}

} // namespace

void toggleRun(AppContext& ctx, MainView& view, bool running) {
    // Start changed its own state as it was clicked: that is the operator's
    // wish, which the window now shows.
    const bool checked = running;
    ctx.appState.runShown = checked;
    switch (ctx.deviceSettings.dropMode) {
    case DropMode::Drops:
    case DropMode::Manual:
        if (checked) {
            startCountedRun(ctx, view);
        } else {
            stopCountedRun(ctx, view);
        }
        break;
    case DropMode::Interval:
        device::setIntervalRun(ctx.serialLink, checked);
        view.showRunControls(DropMode::Interval, checked);
        break;
    }
}

void stopRunning(AppContext& ctx, MainView& view) {
    const DropMode dropMode = ctx.deviceSettings.dropMode;
    if (dropMode == DropMode::Interval) {
        device::setIntervalRun(ctx.serialLink, false);
        showRun(ctx.appState, view, false);
        view.showRunControls(DropMode::Interval, false);
        return;
    }
    device::stopRun(ctx.serialLink);
    showRun(ctx.appState, view, false);
    ctx.appState.counterAtStart = ctx.deviceFacts.dropCounter;
    view.showRunControls(dropMode, false);
}

void zeroDropCounter(AppContext& ctx, MainView&) {
    device::zeroCounter(ctx.serialLink);

    // A counted run goes on at the device from the zeroed counter. Its
    // baseline moves down by the count the window last knew, so the drops
    // already counted still count and the poll does not take the counter's
    // fall for the run's end. The window's counter is now the device's 0, so
    // a second Zero before the next poll moves the baseline no further.
    const DropMode dropMode = ctx.deviceSettings.dropMode;
    if ((dropMode == DropMode::Drops || dropMode == DropMode::Manual) && ctx.appState.runShown) {
        ctx.appState.counterAtStart =
            static_cast<int32_t>(static_cast<uint32_t>(ctx.appState.counterAtStart) -
                                 static_cast<uint32_t>(ctx.deviceFacts.dropCounter));
        ctx.deviceFacts.dropCounter = 0;
    }
}
