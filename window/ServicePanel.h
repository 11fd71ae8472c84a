#pragma once

#include <cstdint>
#include <optional>

struct AppContext;
class MainView;

// The service key (ui/ServiceKeyFilter): swallowed while disconnected;
// otherwise toggles the service panel. Returns true (the key is always
// consumed).
bool toggleServicePanel(AppContext& ctx, MainView& view);
// The operator chose a device type (0 upright, 1 inverse), or none.
void selectDeviceType(AppContext& ctx, MainView& view, std::optional<int32_t> operatingMode);
void resetToFactorySettings(AppContext& ctx, MainView& view);
