#pragma once

struct AppContext;
class MainView;

// The status poll behind the window's timer. It keeps to itself whether a
// tick is running, so that a tick from a nested event loop meanwhile (a
// message box the cycle shows) is dropped and cycles never overlap; each
// window's model owns one.
class StatusPoll {
public:
    // One timer tick of a connection: a lost port or a device silent for too
    // long ends it; during a hold-off the tick only counts the hold-off down;
    // otherwise one poll cycle (status, counter, operating mode, drop mode,
    // the interval state in interval mode, error code and drop number, each
    // reply taken in that order) and then the change indicator.
    void tick(AppContext& ctx, MainView& view);

private:
    bool tickRunning_ = false;
};
