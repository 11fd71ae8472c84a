#pragma once

struct AppContext;
class MainView;

// One timer tick: hold-off counting or one poll cycle (steps A to I).
void pollTick(AppContext& ctx, MainView& view);
