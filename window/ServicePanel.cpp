#include "window/ServicePanel.h"

#include "device/DeviceOperations.h"
#include "device/DeviceTiming.h"
#include "device/FactorySettings.h"
#include "window/AppContext.h"
#include "window/ChangeReport.h"
#include "window/Connection.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"
#include "window/ModeLayout.h"
#include "window/TextTable.h"

#include <QThread>

#include <optional>
#include <string>

namespace {

// The edit copy takes the drop mode and the window is laid out for it.
void applyDropMode(AppContext& ctx, MainView& view, DropMode mode) {
    const bool upright = mode == DropMode::Drops;
    ctx.editSettings.dropMode = mode;
    if (!upright) {
        view.showDropMode(mode);
    }
    view.showCounterCaption(ctx.text(modelayout::counterLabel(mode)));
    if (upright) {
        view.showCounterTime(ctx.text(TXT_DROPS));
    } else {
        showCounterDuration(view, ctx.deviceFacts.dropCounter, ctx.deviceSettings.timeBase);
    }
    view.showLayout(mode, true);
    modelayout::showIntervalLampFor(view, mode, ctx.deviceSettings.interval);
}

// An inverse device keeps the dispensing mode the device runs; a device in
// the drops mode, or one the window does not know, starts out manual.
DropMode inverseDropMode(const AppContext& ctx) {
    return ctx.deviceSettings.dropMode == DropMode::Interval ? DropMode::Interval
                                                             : DropMode::Manual;
}

} // namespace

bool toggleServicePanel(AppContext& ctx, MainView& view) {
    if (!ctx.appState.connected) {
        return true;
    }
    const bool show = ctx.appState.serviceToggle;
    view.showServicePanel(show);
    ctx.appState.serviceToggle = !show;
    return true;
}

void selectOperatingMode(AppContext& ctx, MainView& view,
                         std::optional<OperatingMode> operatingMode) {
    if (operatingMode && isKnown(*operatingMode)) {
        ctx.editSettings.operatingMode = *operatingMode;
    }
    // No choice lays the window out again for the type the edit copy holds.
    switch (ctx.editSettings.operatingMode) {
    case OperatingMode::Upright:
        applyDropMode(ctx, view, DropMode::Drops);
        break;
    case OperatingMode::Inverse:
        applyDropMode(ctx, view, inverseDropMode(ctx));
        break;
    }
    device::zeroCounter(ctx.serialLink);
}

std::optional<device::FactoryResetCheck> resetToFactorySettings(AppContext& ctx, MainView& view) {
    const std::string versionBefore = ctx.deviceFacts.firmwareText;
    device::restoreFactorySettings(ctx.serialLink);
    QThread::msleep(static_cast<unsigned long>(device::kFactoryCommandSettle.count()));
    disconnectDevice(ctx, view);
    view.showSettingsNow();
    QThread::msleep(static_cast<unsigned long>(device::kFactoryRestart.count()));
    // The disconnect shows its own text in the port list; for the
    // reconnection the list shows the connected port selected again, as the
    // operator's own choice leaves it.
    view.selectPortChoice(ctx.appState.portNumber);
    connectPort(ctx, view, ctx.appState.portNumber);
    // The reset is only taken as done when the same device answers afterwards
    // and holds the factory settings.
    if (!ctx.appState.connected) {
        return std::nullopt;
    }
    return device::checkFactoryReset(versionBefore, ctx.deviceFacts.firmwareText,
                                     ctx.deviceSettings, ctx.deviceFacts.firmwareVersion);
}

void reportFactoryReset(const AppContext& ctx, MainView& view,
                        const device::FactoryResetCheck& check) {
    if (!check.restored()) {
        reportFactoryCheck(ctx, view, check, ctx.deviceSettings.dropMode);
    }
}
