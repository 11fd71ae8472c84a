#include "ui/ModeSelection.h"

#include "settings/SettingsModel.h"
#include "ui/ControlGroups.h"
#include "ui/MainView.h"

namespace {

void applyManualLayout(MainView& view) {
    controlgroups::enableAll(view, controlgroups::kManual, true);
    controlgroups::enableAll(view, controlgroups::kInterval, false);
    view.setPicture(IDC_INTERVAL_LED, BitmapId::IDB_LED_GREY);
}

void applyIntervalLayout(MainView& view) {
    controlgroups::enableAll(view, controlgroups::kManual, false);
    controlgroups::enableAll(view, controlgroups::kInterval, true);
    editSettings.interval = intervalFromEdit();
    if (editSettings.dropMode == 2) {
        view.setPicture(IDC_INTERVAL_LED, intervalValid(editSettings.interval)
                                              ? BitmapId::IDB_LED_GREEN
                                              : BitmapId::IDB_LED_RED);
    }
}

} // namespace

void onDispenseModeSelected(MainView& view) {
    switch (view.comboSelection(IDC_DISPENSE_MODE)) {
    case 0:
        editSettings.dropMode = 1;
        break;
    case 1:
        editSettings.dropMode = 2;
        break;
    default:
        break;
    }
    if (editSettings.dropMode == 1) {
        applyManualLayout(view);
    } else {
        applyIntervalLayout(view);
    }
}

void onKeyModeSelected(MainView& view) {
    const int selected = view.comboSelection(IDC_KEY_MODE);
    if (selected >= 0 && selected <= 3) {
        editSettings.keyMode = selected;
    }
}
