#include "window/ModeLayout.h"

#include "window/DisplayRules.h"
#include "window/MainView.h"

namespace modelayout {

bool hasLayout(DropMode dropMode) {
    return isKnown(dropMode);
}

TextId counterLabel(DropMode dropMode) {
    return dropMode == DropMode::Drops ? TXT_COUNTER : TXT_DISPENSING_DURATION;
}

void showIntervalLampFor(MainView& view, DropMode dropMode, uint32_t interval) {
    if (dropMode == DropMode::Interval) {
        showIntervalLamp(view, interval);
    } else {
        view.showInterval(IntervalLamp::Dark);
    }
}

} // namespace modelayout
