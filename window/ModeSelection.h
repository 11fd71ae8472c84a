#pragma once

struct AppContext;
class MainView;

void onDispenseModeSelected(AppContext& ctx, MainView& view);
void onKeyModeSelected(AppContext& ctx, MainView& view);
