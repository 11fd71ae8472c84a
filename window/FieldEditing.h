#pragma once

struct AppContext;
class MainView;

// Change handlers: run for every change of a field's text, typed or set.
void onChangeDropCount(AppContext& ctx, MainView& view);
void onChangePressDuration(AppContext& ctx, MainView& view);
void onChangeManualLeadTime(AppContext& ctx, MainView& view);
void onChangeIntervalLeadTime(AppContext& ctx, MainView& view);
void onChangeIntervalDispense(AppContext& ctx, MainView& view);
void onChangeIdleTime(AppContext& ctx, MainView& view);

// Focus-lost handlers: an emptied field is refilled from the device copy.
void onKillFocusPressDuration(AppContext& ctx, MainView& view);
void onKillFocusManualLeadTime(AppContext& ctx, MainView& view);
void onKillFocusIntervalLeadTime(AppContext& ctx, MainView& view);
void onKillFocusIntervalDispense(AppContext& ctx, MainView& view);
void onKillFocusIdleTime(AppContext& ctx, MainView& view);

void onTimeBase1s(AppContext& ctx, MainView& view);
void onTimeBase100ms(AppContext& ctx, MainView& view);
void onInitSystemClicked(AppContext& ctx, MainView& view);

// Rewrites the five duration displays and the interval total from ctx.editSettings.
void refreshCalculatedDisplays(AppContext& ctx, MainView& view);
