#pragma once

#include "settings/SettingsFields.h"
#include "window/SettingField.h"

#include <cstdint>
#include <string>

struct AppContext;
struct EditedSettings;
class MainView;

// A field's text changed, typed or set, to text (UTF-8, at most
// kFieldTextSize - 1 bytes of it are taken): the field keeps it, and its
// value and the displays beside it follow.
void editField(AppContext& ctx, MainView& view, SettingField field, const std::string& text);
// A field lost the focus holding text: an emptied field is refilled from the
// device copy (the drop count is not), and a field of a setting that two
// fields show hands its text to the other.
void leaveField(AppContext& ctx, MainView& view, SettingField field, const std::string& text);

// The model writes a field: the view shows the text and the field takes it as
// if typed. The number form is numberText's.
void setField(AppContext& ctx, MainView& view, SettingField field, const std::string& text);
void setFieldNumber(AppContext& ctx, MainView& view, SettingField field, int32_t value);
// Writes every field of the setting key with its value in settings, in the
// fields' order.
void showFieldsOf(AppContext& ctx, MainView& view, SettingsKey key, const EditedSettings& settings);

void selectTimeBase1s(AppContext& ctx, MainView& view);
void selectTimeBase100ms(AppContext& ctx, MainView& view);
// The system initialisation check box, checked or not.
void toggleInitSystem(AppContext& ctx, bool checked);

// Rewrites the five duration displays and the interval total from ctx.editSettings.
void refreshCalculatedDisplays(AppContext& ctx, MainView& view);
