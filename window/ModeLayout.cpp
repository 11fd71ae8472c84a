#include "window/ModeLayout.h"

#include "window/ControlGroups.h"
#include "window/MainView.h"

namespace modelayout {

bool hasLayout(int32_t dropMode) {
    return dropMode >= 0 && dropMode <= 2;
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
