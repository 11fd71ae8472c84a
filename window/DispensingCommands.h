#pragma once

struct AppContext;
class MainView;

// Start pressed (running) or released by the operator.
void toggleRun(AppContext& ctx, MainView& view, bool running);
void stopRunning(AppContext& ctx, MainView& view);
void zeroDropCounter(AppContext& ctx, MainView& view);
