#include "window/ChangeIndicator.h"

#include "settings/ChangeComparison.h"
#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"

void updateChangeIndicator(AppContext& ctx, MainView& view) {
    if (countDifferences(ctx.editSettings, ctx.deviceSettings) > 0) {
        view.offerStart(false);
        view.explainStartLock(ctx.text(TXT_TIP_START_LOCKED));
        showTransferLamps(ctx.appState, view, TransferLamps::Unsent);
        return;
    }
    view.offerStart(true);
    view.explainStartLock("");
    // A green bottom lamp stays as it is while nothing differs, even after a
    // transfer without save that changed nothing. A transfer that changed the
    // device leaves its working configuration unlike its saved one, which
    // green must not claim, even when no poll showed the edit as unsent.
    if (ctx.appState.transferShown == TransferLamps::Saved && !ctx.appState.changedSinceSave) {
        return;
    }
    if (ctx.appState.settingsSaved) {
        showTransferLamps(ctx.appState, view, TransferLamps::Saved);
    } else {
        showTransferLamps(ctx.appState, view, TransferLamps::Unsaved);
    }
}
