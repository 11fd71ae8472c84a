#pragma once

#include "device/FactorySettings.h"

#include <cstdint>
#include <optional>

struct AppContext;
class MainView;

// The service key (ui/ServiceKeyFilter): swallowed while disconnected;
// otherwise toggles the service panel. Returns true (the key is always
// consumed).
bool toggleServicePanel(AppContext& ctx, MainView& view);
// The operator chose a device type, or none.
void selectOperatingMode(AppContext& ctx, MainView& view,
                         std::optional<OperatingMode> operatingMode);
// The factory command, a disconnect, the device's restart, and a new
// connection that reads the restored settings; returns what the read-back
// found against the factory settings and the device asked before, nothing
// when the reconnection failed (which said so itself).
std::optional<device::FactoryResetCheck> resetToFactorySettings(AppContext& ctx, MainView& view);
// Tells the operator what the check found not so; nothing when the factory
// settings are restored on the same device.
void reportFactoryReset(const AppContext& ctx, MainView& view,
                        const device::FactoryResetCheck& check);
