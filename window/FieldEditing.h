#pragma once

struct AppContext;
class MainView;

// Change handlers: run for every change of a field's text, typed or set, with
// the text the field now holds (UTF-8, as the window's model takes it: see
// kFieldTextSize in window/WindowModel.h).
void editDropCount(AppContext& ctx, MainView& view, const char* text);
void editPressDuration(AppContext& ctx, MainView& view, const char* text);
void editManualLeadTime(AppContext& ctx, MainView& view, const char* text);
void editIntervalLeadTime(AppContext& ctx, MainView& view, const char* text);
void editIntervalDispense(AppContext& ctx, MainView& view, const char* text);
void editIdleTime(AppContext& ctx, MainView& view, const char* text);

// Focus-lost handlers, with the text the field holds as it loses the focus:
// an emptied field is refilled from the device copy.
void leavePressDuration(AppContext& ctx, MainView& view, const char* text);
void leaveManualLeadTime(AppContext& ctx, MainView& view, const char* text);
void leaveIntervalLeadTime(AppContext& ctx, MainView& view, const char* text);
void leaveIntervalDispense(AppContext& ctx, MainView& view, const char* text);
void leaveIdleTime(AppContext& ctx, MainView& view, const char* text);

void selectTimeBase1s(AppContext& ctx, MainView& view);
void selectTimeBase100ms(AppContext& ctx, MainView& view);
// The system initialisation check box, checked or not.
void toggleInitSystem(AppContext& ctx, bool checked);

// Rewrites the five duration displays and the interval total from ctx.editSettings.
void refreshCalculatedDisplays(AppContext& ctx, MainView& view);
