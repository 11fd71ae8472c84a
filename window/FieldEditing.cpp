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

void showUnsignedDuration(AppContext& ctx, MainView& view, SettingField field, uint32_t units) {
    char text[kDisplaySize];
    formatUnsignedDuration(text, sizeof text, units, ctx.editSettings.timeBase);
    view.showDuration(field, text);
}

void showSignedDuration(AppContext& ctx, MainView& view, SettingField field, int32_t units) {
    char text[kDisplaySize];
    formatSignedDuration(text, sizeof text, units, ctx.editSettings.timeBase);
    view.showDuration(field, text);
}

void showIntervalTotal(AppContext& ctx, MainView& view) {
    ctx.editSettings.interval = intervalOf(
        ctx.editSettings.idleTime, ctx.editSettings.intervalDispense, ctx.editSettings.leadTime);
    char text[kDisplaySize];
    formatTotal(text, sizeof text, ctx.editSettings.interval, ctx.editSettings.timeBase);
    view.showIntervalTotal(text);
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

// The refill of an emptied field from the device copy: the text first, which
// updates the displays as typing it would, then the edit value. Returns the
// field's text as it stands now.
std::string refillIfEmpty(AppContext& ctx, MainView& view, SettingField field, const char* text,
                          uint32_t& editValue, uint32_t deviceValue) {
    if (!fieldEmpty(text)) {
        return text;
    }
    const std::string refill = numberText(static_cast<int32_t>(deviceValue));
    setField(ctx, view, field, refill);
    editValue = deviceValue;
    return refill;
}

void editDropCount(AppContext& ctx, MainView&, const char* text) {
    const std::string read = std::string(text).substr(0, kDropCountChars);
    protocol::parseUnsigned(read.c_str(), ctx.editSettings.dropNr);
}

void editPressDuration(AppContext& ctx, MainView& view, const char* text) {
    protocol::parseUnsigned(text, ctx.editSettings.dropNr);
    showUnsignedDuration(ctx, view, SettingField::PressDuration, ctx.editSettings.dropNr);
}

void editManualLeadTime(AppContext& ctx, MainView& view, const char* text) {
    protocol::parseUnsigned(text, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, SettingField::ManualLeadTime, ctx.editSettings.leadTime);
}

void editIntervalLeadTime(AppContext& ctx, MainView& view, const char* text) {
    parseIntervalField(text, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, SettingField::IntervalLeadTime, ctx.editSettings.leadTime);
    updateIntervalTotal(ctx, view);
}

void editIntervalDispense(AppContext& ctx, MainView& view, const char* text) {
    parseIntervalField(text, ctx.editSettings.intervalDispense);
    showUnsignedDuration(ctx, view, SettingField::IntervalDispense,
                         ctx.editSettings.intervalDispense);
    updateIntervalTotal(ctx, view);
}

void editIdleTime(AppContext& ctx, MainView& view, const char* text) {
    if (fieldEmpty(text)) {
        ctx.editSettings.idleTime = 0;
    } else {
        protocol::parseInt(text, ctx.editSettings.idleTime);
    }
    showSignedDuration(ctx, view, SettingField::IdleTime, ctx.editSettings.idleTime);
    updateIntervalTotal(ctx, view);
}

void leavePressDuration(AppContext& ctx, MainView& view, const char* text) {
    refillIfEmpty(ctx, view, SettingField::PressDuration, text, ctx.editSettings.dropNr,
                  ctx.deviceSettings.dropNr);
}

// The lead time lives in two fields; the one losing the focus hands its text,
// as it stands after any refill, to the other.
void leaveManualLeadTime(AppContext& ctx, MainView& view, const char* text) {
    const std::string now = refillIfEmpty(ctx, view, SettingField::ManualLeadTime, text,
                                          ctx.editSettings.leadTime, ctx.deviceSettings.leadTime);
    setField(ctx, view, SettingField::IntervalLeadTime, now);
}

void leaveIntervalLeadTime(AppContext& ctx, MainView& view, const char* text) {
    const std::string now = refillIfEmpty(ctx, view, SettingField::IntervalLeadTime, text,
                                          ctx.editSettings.leadTime, ctx.deviceSettings.leadTime);
    setField(ctx, view, SettingField::ManualLeadTime, now);
}

void leaveIntervalDispense(AppContext& ctx, MainView& view, const char* text) {
    refillIfEmpty(ctx, view, SettingField::IntervalDispense, text,
                  ctx.editSettings.intervalDispense, ctx.deviceSettings.intervalDispense);
}

void leaveIdleTime(AppContext& ctx, MainView& view, const char* text) {
    if (!fieldEmpty(text)) {
        return;
    }
    ctx.editSettings.idleTime = idleTimeOf(ctx.deviceSettings);
    setFieldNumber(ctx, view, SettingField::IdleTime, ctx.editSettings.idleTime);
}

using FieldHandler = void (*)(AppContext&, MainView&, const char*);

// What a change of each field's text and what its focus loss does; the drop
// count refills nothing when it is left.
struct FieldHandlers {
    SettingField field;
    FieldHandler edit;
    FieldHandler leave;
};

constexpr FieldHandlers kFieldHandlers[] = {
    {SettingField::DropCount, editDropCount, nullptr},
    {SettingField::PressDuration, editPressDuration, leavePressDuration},
    {SettingField::ManualLeadTime, editManualLeadTime, leaveManualLeadTime},
    {SettingField::IntervalLeadTime, editIntervalLeadTime, leaveIntervalLeadTime},
    {SettingField::IntervalDispense, editIntervalDispense, leaveIntervalDispense},
    {SettingField::IdleTime, editIdleTime, leaveIdleTime},
};

const FieldHandlers& handlersOf(SettingField field) {
    for (const FieldHandlers& handlers : kFieldHandlers) {
        if (handlers.field == field) {
            return handlers;
        }
    }
    return kFieldHandlers[0];
}

} // namespace

void editField(AppContext& ctx, MainView& view, SettingField field, const std::string& text) {
    const std::string taken = text.substr(0, kFieldTextSize - 1);
    ctx.appState.fieldTexts[static_cast<size_t>(field)] = taken;
    handlersOf(field).edit(ctx, view, taken.c_str());
}

void leaveField(AppContext& ctx, MainView& view, SettingField field, const std::string& text) {
    if (const FieldHandler leave = handlersOf(field).leave) {
        leave(ctx, view, text.c_str());
    }
}

void setField(AppContext& ctx, MainView& view, SettingField field, const std::string& text) {
    view.showField(field, text.c_str());
    editField(ctx, view, field, text);
}

void setFieldNumber(AppContext& ctx, MainView& view, SettingField field, int32_t value) {
    setField(ctx, view, field, numberText(value));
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
    showUnsignedDuration(ctx, view, SettingField::ManualLeadTime, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, SettingField::PressDuration, ctx.editSettings.dropNr);
    showUnsignedDuration(ctx, view, SettingField::IntervalLeadTime, ctx.editSettings.leadTime);
    showUnsignedDuration(ctx, view, SettingField::IntervalDispense,
                         ctx.editSettings.intervalDispense);
    showSignedDuration(ctx, view, SettingField::IdleTime, ctx.editSettings.idleTime);
    showIntervalTotal(ctx, view);
}
