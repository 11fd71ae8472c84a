#pragma once

#include <cstdint>
#include <optional>

struct AppContext;
class MainView;

// The operator chose drop mode 1 or 2 (nothing when the choice was none):
// the edit copy takes it and the window is laid out for the edit copy's mode.
void selectDispenseMode(AppContext& ctx, MainView& view, std::optional<int32_t> dropMode);
// The operator chose a key mode; one outside 0 to 3 changes nothing.
void selectKeyMode(AppContext& ctx, int keyMode);
