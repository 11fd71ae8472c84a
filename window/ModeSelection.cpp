#include "window/ModeSelection.h"

#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"
#include "window/ModeLayout.h"

namespace {

void applyManualLayout(AppContext& ctx, MainView& view) {
    view.showLayout(1, false);
    modelayout::showIntervalLampFor(view, 1, ctx.editSettings.interval);
}

void applyIntervalLayout(AppContext& ctx, MainView& view) {
    view.showLayout(2, false);
    ctx.editSettings.interval = intervalOf(
        ctx.editSettings.idleTime, ctx.editSettings.intervalDispense, ctx.editSettings.leadTime);
    if (ctx.editSettings.dropMode == 2) {
        showIntervalLamp(view, ctx.editSettings.interval);
    }
}

} // namespace

void selectDispenseMode(AppContext& ctx, MainView& view, std::optional<int32_t> dropMode) {
    if (dropMode) {
        ctx.editSettings.dropMode = *dropMode;
    }
    if (ctx.editSettings.dropMode == 1) {
        applyManualLayout(ctx, view);
    } else {
        applyIntervalLayout(ctx, view);
    }
}

void selectKeyMode(AppContext& ctx, int keyMode) {
    if (keyMode >= 0 && keyMode <= 3) {
        ctx.editSettings.keyMode = keyMode;
    }
}
