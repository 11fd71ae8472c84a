#include "settings/FieldEditing.h"

#include "device/Protocol.h"
#include "settings/SettingsModel.h"
#include "ui/MainView.h"

namespace {

// A field's text is read into a buffer of this size, at most 63 characters;
// the drops-per-press field is read into a smaller one, at most 15.
constexpr int kFieldTextSize = 64;
constexpr int kDropCountTextSize = 16;
constexpr int kDisplaySize = 64;

bool fieldEmpty(const char* text) {
    return text[0] == '\0';
}

// Writes a value back into a field in the "%d" form; an unsigned value beyond
// the signed range shows as its negative counterpart and parses back to the
// same unsigned value.
void setFieldValue(MainView& view, ControlId field, int32_t value) {
    char text[kFieldTextSize];
    protocol::format(text, sizeof text, "%d", value);
    view.setText(field, text);
}

void showUnsignedDuration(MainView& view, ControlId display, uint32_t units) {
    char text[kDisplaySize];
    formatUnsignedDuration(text, sizeof text, units, editSettings.timeBase);
    view.setText(display, text);
}

void showSignedDuration(MainView& view, ControlId display, int32_t units) {
    char text[kDisplaySize];
    formatSignedDuration(text, sizeof text, units, editSettings.timeBase);
    view.setText(display, text);
}

void showIntervalTotal(MainView& view) {
    editSettings.interval = intervalFromEdit();
    char text[kDisplaySize];
    formatTotal(text, sizeof text, editSettings.interval, editSettings.timeBase);
    view.setText(IDC_INTERVAL_DURATION, text);
}

// The last step of the three interval-mode change handlers. The lamp belongs
// to interval mode; in the other drop modes it keeps its grey.
void updateIntervalTotal(MainView& view) {
    showIntervalTotal(view);
    if (editSettings.dropMode == 2) {
        view.setPicture(IDC_INTERVAL_LED, intervalValid(editSettings.interval)
                                              ? BitmapId::IDB_LED_GREEN
                                              : BitmapId::IDB_LED_RED);
    }
}

// Parses an interval-mode field, where an empty text stands for 0.
void parseIntervalField(MainView& view, ControlId field, uint32_t& target) {
    char text[kFieldTextSize] = {};
    view.getText(field, text, sizeof text);
    if (fieldEmpty(text)) {
        target = 0;
    } else {
        protocol::parseUnsigned(text, target);
    }
}

// The refill of an emptied field from the device copy: the text first, whose
// change handler updates the displays, then the edit value.
void refillIfEmpty(MainView& view, ControlId field, uint32_t& editValue, uint32_t deviceValue) {
    char text[kFieldTextSize] = {};
    view.getText(field, text, sizeof text);
    if (!fieldEmpty(text)) {
        return;
    }
    setFieldValue(view, field, static_cast<int32_t>(deviceValue));
    editValue = deviceValue;
}

// The lead time lives in two fields; the one losing the focus hands its text,
// as it stands now, to the other.
void copyLeadTimeText(MainView& view, ControlId from, ControlId to) {
    char text[kFieldTextSize] = {};
    view.getText(from, text, sizeof text);
    view.setText(to, text);
}

} // namespace

void onChangeDropCount(MainView& view) {
    char text[kDropCountTextSize] = {};
    view.getText(IDC_DROP_COUNT, text, sizeof text);
    protocol::parseUnsigned(text, editSettings.dropNr);
}

void onChangePressDuration(MainView& view) {
    char text[kFieldTextSize] = {};
    view.getText(IDC_PRESS_DURATION, text, sizeof text);
    protocol::parseUnsigned(text, editSettings.dropNr);
    showUnsignedDuration(view, IDC_PRESS_DURATION_CALC, editSettings.dropNr);
}

void onChangeManualLeadTime(MainView& view) {
    char text[kFieldTextSize] = {};
    view.getText(IDC_MANUAL_LEAD_TIME, text, sizeof text);
    protocol::parseUnsigned(text, editSettings.leadTime);
    showUnsignedDuration(view, IDC_MANUAL_LEAD_CALC, editSettings.leadTime);
}

void onChangeIntervalLeadTime(MainView& view) {
    parseIntervalField(view, IDC_INTERVAL_LEAD_TIME, editSettings.leadTime);
    showUnsignedDuration(view, IDC_INTERVAL_LEAD_CALC, editSettings.leadTime);
    updateIntervalTotal(view);
}

void onChangeIntervalDispense(MainView& view) {
    parseIntervalField(view, IDC_INTERVAL_DISPENSE, editSettings.intervalDispense);
    showUnsignedDuration(view, IDC_INTERVAL_DISPENSE_CALC, editSettings.intervalDispense);
    updateIntervalTotal(view);
}

void onChangeIdleTime(MainView& view) {
    char text[kFieldTextSize] = {};
    view.getText(IDC_IDLE_TIME, text, sizeof text);
    if (fieldEmpty(text)) {
        appState.idleTime = 0;
    } else {
        protocol::parseInt(text, appState.idleTime);
    }
    showSignedDuration(view, IDC_IDLE_CALC, appState.idleTime);
    updateIntervalTotal(view);
}

void onKillFocusPressDuration(MainView& view) {
    refillIfEmpty(view, IDC_PRESS_DURATION, editSettings.dropNr, deviceSettings.dropNr);
}

void onKillFocusManualLeadTime(MainView& view) {
    refillIfEmpty(view, IDC_MANUAL_LEAD_TIME, editSettings.leadTime, deviceSettings.leadTime);
    copyLeadTimeText(view, IDC_MANUAL_LEAD_TIME, IDC_INTERVAL_LEAD_TIME);
}

void onKillFocusIntervalLeadTime(MainView& view) {
    refillIfEmpty(view, IDC_INTERVAL_LEAD_TIME, editSettings.leadTime, deviceSettings.leadTime);
    copyLeadTimeText(view, IDC_INTERVAL_LEAD_TIME, IDC_MANUAL_LEAD_TIME);
}

void onKillFocusIntervalDispense(MainView& view) {
    refillIfEmpty(view, IDC_INTERVAL_DISPENSE, editSettings.intervalDispense,
                  deviceSettings.intervalDispense);
}

void onKillFocusIdleTime(MainView& view) {
    char text[kFieldTextSize] = {};
    view.getText(IDC_IDLE_TIME, text, sizeof text);
    if (!fieldEmpty(text)) {
        return;
    }
    appState.idleTime = idleTimeFromDevice();
    setFieldValue(view, IDC_IDLE_TIME, appState.idleTime);
}

void onTimeBase1s(MainView& view) {
    editSettings.timeBase = 1.0;
    refreshCalculatedDisplays(view);
}

void onTimeBase100ms(MainView& view) {
    editSettings.timeBase = 0.1;
    refreshCalculatedDisplays(view);
}

void onInitSystemClicked(MainView& view) {
    editSettings.initSystem = view.check(IDC_INIT_SYSTEM) == 1 ? 1 : 0;
}

void refreshCalculatedDisplays(MainView& view) {
    showUnsignedDuration(view, IDC_MANUAL_LEAD_CALC, editSettings.leadTime);
    showUnsignedDuration(view, IDC_PRESS_DURATION_CALC, editSettings.dropNr);
    showUnsignedDuration(view, IDC_INTERVAL_LEAD_CALC, editSettings.leadTime);
    showUnsignedDuration(view, IDC_INTERVAL_DISPENSE_CALC, editSettings.intervalDispense);
    showSignedDuration(view, IDC_IDLE_CALC, appState.idleTime);
    showIntervalTotal(view);
}
