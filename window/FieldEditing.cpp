#include "window/FieldEditing.h"

#include "device/Protocol.h"
#include "settings/BoundedFormat.h"
#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"

#include <string>

namespace {

// The drops-per-press field is read as at most 15 characters.
constexpr size_t kDropCountChars = 15;
constexpr int kDisplaySize = 64;

bool fieldEmpty(const char* text) {
    return text[0] == '\0';
}

void showUnsignedDuration(AppContext& ctx, MainView& view, ControlId display, uint32_t units) {
    char text[kDisplaySize];
    formatUnsignedDuration(text, sizeof text, units, ctx.editSettings.timeBase);
    view.setText(display, text);
}

void showSignedDuration(AppContext& ctx, MainView& view, ControlId display, int32_t units) {
    char text[kDisplaySize];
    formatSignedDuration(text, sizeof text, units, ctx.editSettings.timeBase);
    view.setText(display, text);
}

void showIntervalTotal(AppContext& ctx, MainView& view) {
    ctx.editSettings.interval = intervalOf(ctx.appState.idleTime, ctx.editSettings.intervalDispense,
                                           ctx.editSettings.leadTime);
    char text[kDisplaySize];
    formatTotal(text, sizeof text, ctx.editSettings.interval, ctx.editSettings.timeBase);
    view.setText(IDC_INTERVAL_DURATION, text);
}

// The last step of the three interval-mode change handlers. The lamp belongs
// to interval mode; in the other drop modes it keeps its grey.
void updateIntervalTotal(AppContext& ctx, MainView& view) {
    showIntervalTotal(ctx, view);
    if (ctx.editSettings.dropMode == 2) {
        showIntervalLamp(view, ctx.editSettings.interval);
    }
}

// Parses an interval-mode field, where an empty text stands for 0.
void parseIntervalField(const char* text, uint32_t& target) {
    if (fieldEmpty(text)) {
        target = 0;
    } else {
        protocol::parseUnsigned(text, target);
    }
}

// The refill of an emptied field from the device copy: the text first, whose
// change handler updates the displays, then the edit value. Returns the
// field's text as it stands now.
std::string refillIfEmpty(MainView& view, ControlId field, const char* text, uint32_t& editValue,
                          uint32_t deviceValue) {
    if (!fieldEmpty(text)) {
        return text;
    }
    const std::string refill = numberText(static_cast<int32_t>(deviceValue));
    view.setText(field, refill.c_str());
    editValue = deviceValue;
    return refill;
}

} // namespace

void editDropCount(AppContext& ctx, MainView&, const char* text) {
    const std::string read = std::string(text).substr(0, kDropCountChars);
    protocol::parseUnsigned(read.c_str(), ctx.editSettings.dropNr);
}

void editPressDuration(AppContext& ctx, MainView& view, const char* text) {
    protocol::parseUnsigned(text, ctx.editSettings.dropNr);
    showUnsignedDuration(ctx, view, IDC_PRESS_DURATION_CALC, ctx.editSettings.dropNr);
}

void editManualLeadTime(AppContext& ctx, MainView& view, const char* text) {
    protocol::parseUnsigned(text, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, IDC_MANUAL_LEAD_CALC, ctx.editSettings.leadTime);
}

void editIntervalLeadTime(AppContext& ctx, MainView& view, const char* text) {
    parseIntervalField(text, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, IDC_INTERVAL_LEAD_CALC, ctx.editSettings.leadTime);
    updateIntervalTotal(ctx, view);
}

void editIntervalDispense(AppContext& ctx, MainView& view, const char* text) {
    parseIntervalField(text, ctx.editSettings.intervalDispense);
    showUnsignedDuration(ctx, view, IDC_INTERVAL_DISPENSE_CALC, ctx.editSettings.intervalDispense);
    updateIntervalTotal(ctx, view);
}

void editIdleTime(AppContext& ctx, MainView& view, const char* text) {
    if (fieldEmpty(text)) {
        ctx.appState.idleTime = 0;
    } else {
        protocol::parseInt(text, ctx.appState.idleTime);
    }
    showSignedDuration(ctx, view, IDC_IDLE_CALC, ctx.appState.idleTime);
    updateIntervalTotal(ctx, view);
}

void leavePressDuration(AppContext& ctx, MainView& view, const char* text) {
    refillIfEmpty(view, IDC_PRESS_DURATION, text, ctx.editSettings.dropNr,
                  ctx.deviceSettings.dropNr);
}

// The lead time lives in two fields; the one losing the focus hands its text,
// as it stands after any refill, to the other.
void leaveManualLeadTime(AppContext& ctx, MainView& view, const char* text) {
    const std::string now = refillIfEmpty(view, IDC_MANUAL_LEAD_TIME, text,
                                          ctx.editSettings.leadTime, ctx.deviceSettings.leadTime);
    view.setText(IDC_INTERVAL_LEAD_TIME, now.c_str());
}

void leaveIntervalLeadTime(AppContext& ctx, MainView& view, const char* text) {
    const std::string now = refillIfEmpty(view, IDC_INTERVAL_LEAD_TIME, text,
                                          ctx.editSettings.leadTime, ctx.deviceSettings.leadTime);
    view.setText(IDC_MANUAL_LEAD_TIME, now.c_str());
}

void leaveIntervalDispense(AppContext& ctx, MainView& view, const char* text) {
    refillIfEmpty(view, IDC_INTERVAL_DISPENSE, text, ctx.editSettings.intervalDispense,
                  ctx.deviceSettings.intervalDispense);
}

void leaveIdleTime(AppContext& ctx, MainView& view, const char* text) {
    if (!fieldEmpty(text)) {
        return;
    }
    ctx.appState.idleTime = idleTimeOf(ctx.deviceSettings);
    setNumber(view, IDC_IDLE_TIME, ctx.appState.idleTime);
}

void selectTimeBase1s(AppContext& ctx, MainView& view) {
    ctx.editSettings.timeBase = 1.0;
    refreshCalculatedDisplays(ctx, view);
}

void selectTimeBase100ms(AppContext& ctx, MainView& view) {
    ctx.editSettings.timeBase = 0.1;
    refreshCalculatedDisplays(ctx, view);
}

void toggleInitSystem(AppContext& ctx, bool checked) {
    ctx.editSettings.initSystem = checked ? 1 : 0;
}

void refreshCalculatedDisplays(AppContext& ctx, MainView& view) {
    showUnsignedDuration(ctx, view, IDC_MANUAL_LEAD_CALC, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, IDC_PRESS_DURATION_CALC, ctx.editSettings.dropNr);
    showUnsignedDuration(ctx, view, IDC_INTERVAL_LEAD_CALC, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, IDC_INTERVAL_DISPENSE_CALC, ctx.editSettings.intervalDispense);
    showSignedDuration(ctx, view, IDC_IDLE_CALC, ctx.appState.idleTime);
    showIntervalTotal(ctx, view);
}
