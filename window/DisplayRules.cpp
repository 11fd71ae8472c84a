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

void showRun(AppState& state, MainView& view, bool running) {
    state.runShown = running;
    view.showRun(running);
}

void showTransferLamps(AppState& state, MainView& view, TransferLamps lamps) {
    view.showTransfer(lamps);
    state.transferShown = lamps;
}

void showIntervalLamp(MainView& view, uint32_t interval) {
    view.showInterval(intervalValid(interval) ? IntervalLamp::Valid : IntervalLamp::Invalid);
}

void showCounterDuration(MainView& view, int32_t counter, double timeBase) {
    char display[kDisplaySize];
    formatSignedDuration(display, sizeof display, counter, timeBase);
    view.showCounterTime(display);
}

void showCounterTime(MainView& view, DropMode dropMode, const char* dropsText, int32_t counter,
                     double timeBase) {
    if (dropMode == DropMode::Drops) {
        view.showCounterTime(dropsText);
    } else if (dispensesByDuration(dropMode)) {
        showCounterDuration(view, counter, timeBase);
    }
}
