#include "window/ChangeIndicator.h"

#include "settings/ChangeComparison.h"
#include "window/AppContext.h"
#include "window/MainView.h"

namespace {

// The three lamps, always set top, middle, bottom.
void setLamps(MainView& view, BitmapId unsent, BitmapId unsaved, BitmapId saved) {
    view.setPicture(IDC_LED_UNSENT, unsent);
    view.setPicture(IDC_LED_UNSAVED, unsaved);
    view.setPicture(IDC_LED_SAVED, saved);
}

} // namespace

void updateChangeIndicator(AppContext& ctx, MainView& view) {
    if (countDifferences(ctx.editSettings, ctx.deviceSettings) > 0) {
        view.enable(IDC_START, false);
        setLamps(view, BitmapId::IDB_LED_RED_SMALL, BitmapId::IDB_LED_GREY_SMALL,
                 BitmapId::IDB_LED_GREY_SMALL);
        return;
    }
    view.enable(IDC_START, true);
    // A green bottom lamp stays as it is while nothing differs, even after a
    // transfer without save that changed nothing. A transfer that changed the
    // device leaves its working configuration unlike its saved one, which
    // green must not claim, even when no poll showed the edit as unsent.
    if (view.picture(IDC_LED_SAVED) == BitmapId::IDB_LED_GREEN_SMALL &&
        !ctx.appState.changedSinceSave) {
        return;
    }
    if (ctx.appState.settingsSaved) {
        setLamps(view, BitmapId::IDB_LED_GREY_SMALL, BitmapId::IDB_LED_GREY_SMALL,
                 BitmapId::IDB_LED_GREEN_SMALL);
    } else {
        setLamps(view, BitmapId::IDB_LED_GREY_SMALL, BitmapId::IDB_LED_YELLOW_SMALL,
                 BitmapId::IDB_LED_GREY_SMALL);
    }
}
