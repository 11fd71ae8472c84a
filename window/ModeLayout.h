#pragma once

#include "window/ControlId.h"
#include "window/TextId.h"

#include <cstdint>
#include <optional>
#include <span>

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

// The counter's caption in a drop mode: drops counted in drop mode 0, a
// dispensing duration in the others.
TextId counterLabel(int32_t dropMode);
// The interval lamp of a layout: the interval's colour in drop mode 2, off
// (grey) in the others, where it has no interval to show.
void showIntervalLampFor(MainView& view, int32_t dropMode, uint32_t interval);

// Shows drop mode 1 or 2 in the dispensing-mode selector: its first entry is
// manual, its second interval; any other mode shows the first.
void showDispenseMode(MainView& view, int32_t dropMode);
// The drop mode of the selector's entry; nothing when none is selected.
std::optional<int32_t> chosenDispenseMode(const MainView& view);

// The controls a run in the drop mode keeps the operator from changing; empty
// for a drop mode the window does not know.
std::span<const ControlId> runLock(int32_t dropMode);
// A run shown as running enables Stop and locks the drop mode's controls; an
// idle one disables Stop and unlocks them.
void showRunControls(MainView& view, int32_t dropMode, bool running);

} // namespace modelayout
