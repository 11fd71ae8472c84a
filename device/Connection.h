#pragma once

class MainView;

// Connecting, identifying, reading back, disconnecting and exiting.
void onPortSelected(MainView& view);
bool identifyDevice(MainView& view);
void onDisconnect(MainView& view);
void onExit(MainView& view);
// The channel reported the port gone: disconnect and say so in the status text.
void onPortLost(MainView& view);
// The device stopped answering while the port stayed: the same as a lost port,
// with the reason in the status text's tooltip.
void onDeviceSilent(MainView& view);
