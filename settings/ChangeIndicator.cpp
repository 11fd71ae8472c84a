#include "settings/ChangeIndicator.h"

#include "settings/SettingsModel.h"
#include "ui/MainView.h"

namespace {

// Exact equality; a NaN differs from everything, itself included.
bool sameTimeBase(double edit, double device) {
    return edit == device;
}

} // namespace

int countUnsentDifferences() {
    const DeviceSettings& e = editSettings;
    const DeviceSettings& d = deviceSettings;
    int count = 0;
    switch (e.dropMode) {
    case 0:
        count += e.dropNr != d.dropNr;
        break;
    case 1:
        count += e.dropNr != d.dropNr;
        count += d.dropMode != 1;
        count += e.leadTime != d.leadTime;
        count += !sameTimeBase(e.timeBase, d.timeBase);
        break;
    case 2:
        count += d.dropMode != 2;
        count += e.interval != d.interval;
        count += e.intervalDispense != d.intervalDispense;
        count += e.leadTime != d.leadTime;
        count += !sameTimeBase(e.timeBase, d.timeBase);
        break;
    default:
        return 0;
    }
    count += e.operatingMode != d.operatingMode;
    count += e.initSystem != d.initSystem;
    count += e.initTime != d.initTime;
    count += e.keyMode != d.keyMode;
    return count;
}

namespace {

// The three lamps, always set top, middle, bottom.
void setLamps(MainView& view, BitmapId unsent, BitmapId unsaved, BitmapId saved) {
    view.setPicture(IDC_LED_UNSENT, unsent);
    view.setPicture(IDC_LED_UNSAVED, unsaved);
    view.setPicture(IDC_LED_SAVED, saved);
}

} // namespace

void updateChangeIndicator(MainView& view) {
    if (countUnsentDifferences() > 0) {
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
        !appState.changedSinceSave) {
        return;
    }
    if (appState.settingsSaved) {
        setLamps(view, BitmapId::IDB_LED_GREY_SMALL, BitmapId::IDB_LED_GREY_SMALL,
                 BitmapId::IDB_LED_GREEN_SMALL);
    } else {
        setLamps(view, BitmapId::IDB_LED_GREY_SMALL, BitmapId::IDB_LED_YELLOW_SMALL,
                 BitmapId::IDB_LED_GREY_SMALL);
    }
}
