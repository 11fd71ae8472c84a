#include "window/ModeLayout.h"

#include "window/ControlGroups.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"

namespace modelayout {

bool hasLayout(int32_t dropMode) {
    return dropMode >= 0 && dropMode <= 2;
}

TextId counterLabel(int32_t dropMode) {
    return dropMode == 0 ? TXT_COUNTER : TXT_DISPENSING_DURATION;
}

void showIntervalLampFor(MainView& view, int32_t dropMode, uint32_t interval) {
    if (dropMode == 2) {
        showIntervalLamp(view, interval);
    } else {
        view.showInterval(IntervalLamp::Dark);
    }
}

void showDispenseMode(MainView& view, int32_t dropMode) {
    view.comboSelect(IDC_DISPENSE_MODE, dropMode == 2 ? 1 : 0);
}

std::optional<int32_t> chosenDispenseMode(const MainView& view) {
    switch (view.comboSelection(IDC_DISPENSE_MODE)) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return std::nullopt;
    }
}

std::span<const ControlId> runLock(int32_t dropMode) {
    switch (dropMode) {
    case 0:
        return controlgroups::kDropRunLock;
    case 1:
        return controlgroups::kManualRunLock;
    case 2:
        return controlgroups::kIntervalRunLock;
    default:
        return {};
    }
}

void showRunControls(MainView& view, int32_t dropMode, bool running) {
    view.enable(IDC_STOP, running);
    controlgroups::enableAll(view, runLock(dropMode), !running);
}

void layOut(MainView& view, int32_t dropMode, Selectors selectors) {
    if (!hasLayout(dropMode)) {
        return;
    }
    controlgroups::enableAll(view, controlgroups::kUpright, dropMode == 0);
    controlgroups::enableAll(view, controlgroups::kManual, dropMode == 1);
    controlgroups::enableAll(view, controlgroups::kInterval, dropMode == 2);
    if (selectors == Selectors::Switch) {
        controlgroups::enableAll(view, controlgroups::kInverseSelectors, dropMode != 0);
    }
}

} // namespace modelayout
