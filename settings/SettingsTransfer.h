#pragma once

class MainView;

void onSendSettings(MainView& view);
void onSaveSettings(MainView& view);
// Validates every value first, then writes the settings in the device's order,
// resets the counter and records the device copy; save also stores them.
void transferSettings(MainView& view, bool save);
