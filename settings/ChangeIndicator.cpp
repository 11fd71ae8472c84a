#include "settings/ChangeIndicator.h"

#include "settings/SettingsModel.h"
#include "ui/MainView.h"

namespace {

// Exact equality; a NaN differs from everything, itself included.
bool sameTimeBase(double edit, double device) {
    return edit == device;
}

// Differences between the window and the device in the fields that the
// window's drop mode uses; a drop mode outside 0 to 2 compares nothing.
int countDifferences() {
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

// The three lamps, always set top, middle, bottom.
void setLamps(MainView& view, BitmapId unsent, BitmapId unsaved, BitmapId saved) {
    view.setPicture(IDC_LED_UNSENT, unsent);
    view.setPicture(IDC_LED_UNSAVED, unsaved);
    view.setPicture(IDC_LED_SAVED, saved);
}

} // namespace

void updateChangeIndicator(MainView& view) {
    if (countDifferences() > 0) {
        view.enable(IDC_START, false);
        setLamps(view, BitmapId::IDB_LED_RED_SMALL, BitmapId::IDB_LED_GREY_SMALL,
                 BitmapId::IDB_LED_GREY_SMALL);
        return;
    }
    view.enable(IDC_START, true);
    // A green bottom lamp stays as it is while nothing differs, even after a
    // transfer without save: yellow shows only once a difference has turned
    // the lamps away from green.
    if (view.picture(IDC_LED_SAVED) == BitmapId::IDB_LED_GREEN_SMALL) {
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
