#pragma once

class MainView;

// Connecting, identifying, reading back, disconnecting and exiting.
void onPortSelected(MainView& view);
bool identifyDevice(MainView& view);
void onDisconnect(MainView& view);
void onExit(MainView& view);
// The channel reported the port gone: disconnect and say so in the status text.
void onPortLost(MainView& view);
