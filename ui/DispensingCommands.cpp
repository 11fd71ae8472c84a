#include "ui/DispensingCommands.h"

#include "device/Protocol.h"
#include "settings/SettingsModel.h"
#include "ui/ControlGroups.h"
#include "ui/MainView.h"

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

void sendCommand(const char* command) {
    char buffer[kCommandBufferSize] = {};
    protocol::format(buffer, sizeof buffer, "%s", command);
    protocol::send(buffer);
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
void startCountedRun(MainView& view) {
    char buffer[kCommandBufferSize] = {};
    protocol::format(buffer, sizeof buffer, "%s", protocol::kQueryDropCounter);
    if (protocol::exchangeInPlace(buffer, kCommandBufferSize - 1)) {
        protocol::parseInt(buffer, appState.counterAtStart);
    }
    protocol::format(buffer, sizeof buffer, protocol::kDrop,
                     static_cast<int32_t>(deviceSettings.dropNr));
    protocol::send(buffer);
    showRunning(view, deviceSettings.dropMode);
}

void stopCountedRun(MainView& view) {
    sendCommand(protocol::kStop);
    appState.counterAtStart = appState.dropCounter;
    showIdle(view, deviceSettings.dropMode);
}

} // namespace

void onStartToggled(MainView& view) {
    const bool checked = view.check(IDC_START) == 1;
    switch (deviceSettings.dropMode) {
    case 0:
    case 1:
        if (checked) {
            startCountedRun(view);
        } else {
            stopCountedRun(view);
        }
        break;
    case 2:
        sendCommand(checked ? protocol::kIntervalStart : protocol::kIntervalStop);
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

void onStop(MainView& view) {
    const int32_t dropMode = deviceSettings.dropMode;
    if (dropMode == 2) {
        sendCommand(protocol::kIntervalStop);
        view.setCheck(IDC_START, 0);
        showIdle(view, 2);
        return;
    }
    sendCommand(protocol::kStop);
    view.setCheck(IDC_START, 0);
    appState.counterAtStart = appState.dropCounter;
    showIdle(view, dropMode);
}

void onZero(MainView& view) {
    char buffer[kZeroBufferSize] = {};
    protocol::format(buffer, sizeof buffer, "%s", protocol::kClearDropCounter);
    protocol::send(buffer);

    // A counted run goes on at the device from the zeroed counter. Its
    // baseline moves down by the count the window last knew, so the drops
    // already counted still count and the poll does not take the counter's
    // fall for the run's end. The window's counter is now the device's 0, so
    // a second Zero before the next poll moves the baseline no further.
    const int32_t dropMode = deviceSettings.dropMode;
    if ((dropMode == 0 || dropMode == 1) && view.check(IDC_START) == 1) {
        appState.counterAtStart =
            static_cast<int32_t>(static_cast<uint32_t>(appState.counterAtStart) -
                                 static_cast<uint32_t>(appState.dropCounter));
        appState.dropCounter = 0;
    }
}
