#include "window/DisplayRules.h"

#include "settings/BoundedFormat.h"
#include "settings/SettingsModel.h"
#include "window/MainView.h"

namespace {

// Numbers are formatted into 16 bytes, displays into 64.
constexpr int kNumberSize = 16;
constexpr int kDisplaySize = 64;

} // namespace

std::string numberText(int32_t value) {
    char text[kNumberSize];
    boundedFormat(text, sizeof text, "%d", value);
    return text;
}

void setNumber(MainView& view, ControlId id, int32_t value) {
    view.setText(id, numberText(value).c_str());
}

void showRun(AppState& state, MainView& view, bool running) {
    state.runShown = running;
    view.setCheck(IDC_START, running ? 1 : 0);
}

void showTransferLamps(AppState& state, MainView& view, TransferLamps lamps) {
    view.showTransfer(lamps);
    state.savedLampGreen = lamps == TransferLamps::Saved;
}

void showIntervalLamp(MainView& view, uint32_t interval) {
    view.showInterval(intervalValid(interval) ? IntervalLamp::Valid : IntervalLamp::Invalid);
}

void showCounterDuration(MainView& view, int32_t counter, double timeBase) {
    char display[kDisplaySize];
    formatSignedDuration(display, sizeof display, counter, timeBase);
    view.setText(IDC_COUNTER_TIME, display);
}

void showCounterTime(MainView& view, int32_t dropMode, const char* dropsText, int32_t counter,
                     double timeBase) {
    if (dropMode == 0) {
        view.setText(IDC_COUNTER_TIME, dropsText);
    } else if (dropMode == 1 || dropMode == 2) {
        showCounterDuration(view, counter, timeBase);
    }
}
