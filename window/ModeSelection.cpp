#include "window/ModeSelection.h"

#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"
#include "window/ModeLayout.h"

namespace {

void applyManualLayout(AppContext& ctx, MainView& view) {
    modelayout::layOut(view, 1, modelayout::Selectors::Keep);
    modelayout::showIntervalLampFor(view, 1, ctx.editSettings.interval);
}

void applyIntervalLayout(AppContext& ctx, MainView& view) {
    modelayout::layOut(view, 2, modelayout::Selectors::Keep);
    ctx.editSettings.interval = intervalOf(ctx.appState.idleTime, ctx.editSettings.intervalDispense,
                                           ctx.editSettings.leadTime);
    if (ctx.editSettings.dropMode == 2) {
        showIntervalLamp(view, ctx.editSettings.interval);
    }
}

} // namespace

void selectDispenseMode(AppContext& ctx, MainView& view) {
    if (const std::optional<int32_t> mode = modelayout::chosenDispenseMode(view)) {
        ctx.editSettings.dropMode = *mode;
    }
    if (ctx.editSettings.dropMode == 1) {
        applyManualLayout(ctx, view);
    } else {
        applyIntervalLayout(ctx, view);
    }
}

void selectKeyMode(AppContext& ctx, MainView& view) {
    const int selected = view.comboSelection(IDC_KEY_MODE);
    if (selected >= 0 && selected <= 3) {
        ctx.editSettings.keyMode = selected;
    }
}
