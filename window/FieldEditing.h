#pragma once

struct AppContext;
class MainView;

// Change handlers: run for every change of a field's text, typed or set.
void editDropCount(AppContext& ctx, MainView& view);
void editPressDuration(AppContext& ctx, MainView& view);
void editManualLeadTime(AppContext& ctx, MainView& view);
void editIntervalLeadTime(AppContext& ctx, MainView& view);
void editIntervalDispense(AppContext& ctx, MainView& view);
void editIdleTime(AppContext& ctx, MainView& view);

// Focus-lost handlers: an emptied field is refilled from the device copy.
void leavePressDuration(AppContext& ctx, MainView& view);
void leaveManualLeadTime(AppContext& ctx, MainView& view);
void leaveIntervalLeadTime(AppContext& ctx, MainView& view);
void leaveIntervalDispense(AppContext& ctx, MainView& view);
void leaveIdleTime(AppContext& ctx, MainView& view);

void selectTimeBase1s(AppContext& ctx, MainView& view);
void selectTimeBase100ms(AppContext& ctx, MainView& view);
// The system initialisation check box, checked or not.
void toggleInitSystem(AppContext& ctx, bool checked);

// Rewrites the five duration displays and the interval total from ctx.editSettings.
void refreshCalculatedDisplays(AppContext& ctx, MainView& view);
