#include "window/ModeLayout.h"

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

} // namespace modelayout
