#pragma once

#include "settings/DeviceModes.h"
#include "window/TextId.h"

#include <cstdint>

class MainView;

// What the window shows of a drop mode beside its panels, which the view lays
// out as one set for the mode (the upright device's drop count in the drops
// mode, the manual controls in the manual mode, the interval controls in the
// interval mode).
namespace modelayout {

// Whether the mode is one the window has a layout for.
bool hasLayout(DropMode dropMode);

// The counter's caption in a drop mode: drops counted in the drops mode, a
// dispensing duration in the others.
TextId counterLabel(DropMode dropMode);
// The interval lamp of a layout: the interval's colour in the interval mode,
// off (grey) in the others, where it has no interval to show.
void showIntervalLampFor(MainView& view, DropMode dropMode, uint32_t interval);

} // namespace modelayout
