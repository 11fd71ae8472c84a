#pragma once

#include "window/TextId.h"

#include <cstdint>

class MainView;

// What the window shows of a drop mode beside its panels, which the view lays
// out as one set for the mode (the upright device's drop count in drop mode 0,
// the manual controls in 1, the interval controls in 2).
namespace modelayout {

// Whether the mode is one the window has a layout for.
bool hasLayout(int32_t dropMode);

// The counter's caption in a drop mode: drops counted in drop mode 0, a
// dispensing duration in the others.
TextId counterLabel(int32_t dropMode);
// The interval lamp of a layout: the interval's colour in drop mode 2, off
// (grey) in the others, where it has no interval to show.
void showIntervalLampFor(MainView& view, int32_t dropMode, uint32_t interval);

} // namespace modelayout
