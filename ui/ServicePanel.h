#pragma once

class MainView;

// The service key: Alt+S. Swallowed while disconnected; otherwise toggles the
// service panel. Returns true (the key is always consumed).
constexpr char kServiceKeyLetter = 'S';
bool onServiceKey(MainView& view);
void onDeviceTypeSelected(MainView& view);
void onFactorySettings(MainView& view);
