#pragma once

#include <cstdint>

class MainView;

// The controls that belong to one drop mode, laid out as one set: the upright
// device's drop count in drop mode 0, the manual controls in 1, the interval
// controls in 2, and the inverse device's selectors in 1 and 2. Every panel is
// switched on or off, none left as it was, so that the window never shows
// parts of two modes at once. Whoever lays the window out for a drop mode
// (connect, poll, the operator's choice, the service panel) goes through here.
namespace modelayout {

// Whether the selectors of the inverse device types are switched too. Kept
// when the change stays among the inverse modes, so that a run's lock on them
// outlasts the change.
enum class Selectors { Switch, Keep };

// Lays the panels out for drop mode 0, 1 or 2; nothing for another mode.
void layOut(MainView& view, int32_t dropMode, Selectors selectors);

// Whether the mode is one the window has a layout for.
bool hasLayout(int32_t dropMode);

} // namespace modelayout
