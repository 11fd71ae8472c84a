#pragma once

struct AppContext;
class MainView;

void onStartToggled(AppContext& ctx, MainView& view);
void onStop(AppContext& ctx, MainView& view);
void onZero(AppContext& ctx, MainView& view);
