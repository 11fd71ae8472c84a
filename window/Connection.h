#pragma once

struct AppContext;
class MainView;

// Connecting, identifying, reading back, disconnecting and exiting. The
// connect is to the port the operator chose, by its number; a number below 1
// (no port chosen) is refused.
void connectPort(AppContext& ctx, MainView& view, int portNumber);
void disconnectDevice(AppContext& ctx, MainView& view);
void exitWindow(AppContext& ctx, MainView& view);
// The channel reported the port gone: disconnect and say so in the status text.
void showPortLost(AppContext& ctx, MainView& view);
// The device stopped answering while the port stayed: the same as a lost port,
// with the reason in the status text's tooltip.
void showDeviceSilent(AppContext& ctx, MainView& view);
