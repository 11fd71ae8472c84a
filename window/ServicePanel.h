#pragma once

struct AppContext;
class MainView;

// The service key: Alt+S. Swallowed while disconnected; otherwise toggles the
// service panel. Returns true (the key is always consumed).
constexpr char kServiceKeyLetter = 'S';
bool onServiceKey(AppContext& ctx, MainView& view);
void onDeviceTypeSelected(AppContext& ctx, MainView& view);
void onFactorySettings(AppContext& ctx, MainView& view);
