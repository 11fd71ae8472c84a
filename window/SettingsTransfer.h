#pragma once

struct AppContext;
class MainView;

void sendSettings(AppContext& ctx, MainView& view);
void saveSettings(AppContext& ctx, MainView& view);
// Validates every value first, then writes the settings in the device's order,
// resets the counter and records the device copy; save also stores them.
void transferSettings(AppContext& ctx, MainView& view, bool save);
