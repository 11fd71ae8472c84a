#include "window/ModeSelection.h"

#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"
#include "window/ModeLayout.h"

namespace {

void applyManualLayout(AppContext& ctx, MainView& view) {
    view.showLayout(DropMode::Manual, false);
    modelayout::showIntervalLampFor(view, DropMode::Manual, ctx.editSettings.interval);
}

void applyIntervalLayout(AppContext& ctx, MainView& view) {
    view.showLayout(DropMode::Interval, false);
    ctx.editSettings.interval = intervalOf(
        ctx.editSettings.idleTime, ctx.editSettings.intervalDispense, ctx.editSettings.leadTime);
    if (ctx.editSettings.dropMode == DropMode::Interval) {
        showIntervalLamp(view, ctx.editSettings.interval);
    }
}

} // namespace

void selectDropMode(AppContext& ctx, MainView& view, std::optional<DropMode> dropMode) {
    if (dropMode) {
        ctx.editSettings.dropMode = *dropMode;
    }
    if (ctx.editSettings.dropMode == DropMode::Manual) {
        applyManualLayout(ctx, view);
    } else {
        applyIntervalLayout(ctx, view);
    }
}

void selectKeyMode(AppContext& ctx, KeyMode keyMode) {
    if (isKnown(keyMode)) {
        ctx.editSettings.keyMode = keyMode;
    }
}
