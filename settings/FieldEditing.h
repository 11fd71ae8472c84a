#pragma once

class MainView;

// Change handlers: run for every change of a field's text, typed or set.
void onChangeDropCount(MainView& view);
void onChangePressDuration(MainView& view);
void onChangeManualLeadTime(MainView& view);
void onChangeIntervalLeadTime(MainView& view);
void onChangeIntervalDispense(MainView& view);
void onChangeIdleTime(MainView& view);

// Focus-lost handlers: an emptied field is refilled from the device copy.
void onKillFocusPressDuration(MainView& view);
void onKillFocusManualLeadTime(MainView& view);
void onKillFocusIntervalLeadTime(MainView& view);
void onKillFocusIntervalDispense(MainView& view);
void onKillFocusIdleTime(MainView& view);

void onTimeBase1s(MainView& view);
void onTimeBase100ms(MainView& view);
void onInitSystemClicked(MainView& view);

// Rewrites the five duration displays and the interval total from editSettings.
void refreshCalculatedDisplays(MainView& view);
