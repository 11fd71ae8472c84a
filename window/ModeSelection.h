#pragma once

#include "settings/DeviceModes.h"

#include <cstdint>
#include <optional>

struct AppContext;
class MainView;

// The operator chose the manual or interval drop mode (nothing when the
// choice was none): the edit copy takes it and the window is laid out for the
// edit copy's mode.
void selectDropMode(AppContext& ctx, MainView& view, std::optional<DropMode> dropMode);
// The operator chose a key mode; one the device does not know changes nothing.
void selectKeyMode(AppContext& ctx, KeyMode keyMode);
