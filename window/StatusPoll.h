#pragma once

struct AppContext;
class MainView;

// One timer tick of a connection: a lost port or a device silent for too
// long ends it; during a hold-off the tick only counts the hold-off down;
// otherwise one poll cycle (status, counter, operating mode, drop mode, the
// interval state in interval mode, error code and drop number, each reply
// taken in that order) and then the change indicator.
void pollTick(AppContext& ctx, MainView& view);
