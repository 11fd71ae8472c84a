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

enum class Layout { Upright, InverseManual, InverseInterval };

void applyLayout(AppContext& ctx, MainView& view, Layout layout) {
    const bool upright = layout == Layout::Upright;
    ctx.editSettings.dropMode = upright ? 0 : layout == Layout::InverseManual ? 1 : 2;
    const int32_t mode = ctx.editSettings.dropMode;
    if (!upright) {
        view.showDispenseMode(mode);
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
// drop mode 0 starts out manual.
Layout inverseLayout(AppContext& ctx) {
    return ctx.deviceSettings.dropMode == 2 ? Layout::InverseInterval : Layout::InverseManual;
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

void selectDeviceType(AppContext& ctx, MainView& view, std::optional<int32_t> operatingMode) {
    std::optional<Layout> layout;
    switch (operatingMode.value_or(-1)) {
    case 0:
        ctx.editSettings.operatingMode = 0;
        layout = Layout::Upright;
        break;
    case 1:
        ctx.editSettings.operatingMode = 1;
        layout = inverseLayout(ctx);
        break;
    default:
        if (ctx.editSettings.operatingMode == 0) {
            layout = Layout::Upright;
        } else if (ctx.editSettings.operatingMode == 1) {
            layout = inverseLayout(ctx);
        }
        break;
    }
    if (layout) {
        applyLayout(ctx, view, *layout);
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
