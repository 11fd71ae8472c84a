#include "window/FieldEditing.h"

#include "device/Protocol.h"
#include "settings/BoundedFormat.h"
#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"
#include "window/SettingFieldRows.h"

#include <string>

namespace {

constexpr int kDisplaySize = 64;

bool fieldEmpty(const char* text) {
    return text[0] == '\0';
}

void showDuration(AppContext& ctx, MainView& view, const SettingFieldRow& row) {
    const int64_t value = row.value.get(ctx.editSettings);
    char text[kDisplaySize];
    switch (row.duration) {
    case DurationDisplay::None:
        return;
    case DurationDisplay::Unsigned:
        formatUnsignedDuration(text, sizeof text, static_cast<uint32_t>(value),
                               ctx.editSettings.timeBase);
        break;
    case DurationDisplay::Signed:
        formatSignedDuration(text, sizeof text, static_cast<int32_t>(value),
                             ctx.editSettings.timeBase);
        break;
    }
    view.showDuration(row.field, text);
}

void showIntervalTotal(AppContext& ctx, MainView& view) {
    ctx.editSettings.interval = intervalOf(
        ctx.editSettings.idleTime, ctx.editSettings.intervalDispense, ctx.editSettings.leadTime);
    char text[kDisplaySize];
    formatTotal(text, sizeof text, ctx.editSettings.interval, ctx.editSettings.timeBase);
    view.showIntervalTotal(text);
}

// The last step of a change of the interval's fields. The lamp belongs to
// interval mode; in the other drop modes it keeps its grey.
void updateIntervalTotal(AppContext& ctx, MainView& view) {
    showIntervalTotal(ctx, view);
    if (ctx.editSettings.dropMode == DropMode::Interval) {
        showIntervalLamp(view, ctx.editSettings.interval);
    }
}

} // namespace

void editField(AppContext& ctx, MainView& view, SettingField field, const std::string& text) {
    const std::string taken = text.substr(0, kFieldTextSize - 1);
    ctx.appState.fieldTexts[static_cast<size_t>(field)] = taken;
    const SettingFieldRow& row = settingFieldRow(field);
    const std::string read = std::string(taken.c_str()).substr(0, row.charsRead);
    // In the interval's fields an empty text stands for 0.
    if (makesUpInterval(row) && fieldEmpty(read.c_str())) {
        row.value.set(ctx.editSettings, 0);
    } else {
        row.value.parse(read.c_str(), ctx.editSettings);
    }
    showDuration(ctx, view, row);
    if (makesUpInterval(row)) {
        updateIntervalTotal(ctx, view);
    }
}

void leaveField(AppContext& ctx, MainView& view, SettingField field, const std::string& text) {
    const SettingFieldRow& row = settingFieldRow(field);
    if (!row.refillsWhenLeftEmpty) {
        return;
    }
    // An emptied field takes the device's value again: the text first, which
    // updates the displays as typing it would, then the edited value.
    std::string now = text.c_str();
    if (fieldEmpty(now.c_str())) {
        const int64_t deviceValue = row.value.get(asShown(ctx.deviceSettings));
        now = numberText(static_cast<int32_t>(deviceValue));
        setField(ctx, view, field, now);
        row.value.set(ctx.editSettings, deviceValue);
    }
    // A setting that lives in two fields: the one losing the focus hands its
    // text, as it stands after any refill, to the other.
    if (row.twin) {
        setField(ctx, view, *row.twin, now);
    }
}

void setField(AppContext& ctx, MainView& view, SettingField field, const std::string& text) {
    view.showField(field, text.c_str());
    editField(ctx, view, field, text);
}

void setFieldNumber(AppContext& ctx, MainView& view, SettingField field, int32_t value) {
    setField(ctx, view, field, numberText(value));
}

void showFieldsOf(AppContext& ctx, MainView& view, SettingsKey key,
                  const EditedSettings& settings) {
    for (const SettingFieldRow& row : settingFieldRows()) {
        if (row.key == key) {
            setFieldNumber(ctx, view, row.field, static_cast<int32_t>(row.value.get(settings)));
        }
    }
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
    for (const SettingFieldRow& row : settingFieldRows()) {
        showDuration(ctx, view, row);
    }
    showIntervalTotal(ctx, view);
}
