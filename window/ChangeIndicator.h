#pragma once

struct AppContext;
class MainView;

// Compares the edit copy with the device copy for the fields the drop mode
// uses, enables Start when nothing differs and sets the three transfer lamps.
void updateChangeIndicator(AppContext& ctx, MainView& view);
