#pragma once

struct AppContext;
class MainView;

// The service key (ui/ServiceKeyFilter): swallowed while disconnected;
// otherwise toggles the service panel. Returns true (the key is always
// consumed).
bool toggleServicePanel(AppContext& ctx, MainView& view);
void selectDeviceType(AppContext& ctx, MainView& view);
void resetToFactorySettings(AppContext& ctx, MainView& view);
