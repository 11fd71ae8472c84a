#pragma once

struct AppContext;
class MainView;

void toggleRun(AppContext& ctx, MainView& view);
void stopRunning(AppContext& ctx, MainView& view);
void zeroDropCounter(AppContext& ctx, MainView& view);
