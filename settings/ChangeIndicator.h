#pragma once

class MainView;

// Compares editSettings with deviceSettings for the fields the drop mode uses,
// enables Start when nothing differs and sets the three transfer lamps.
void updateChangeIndicator(MainView& view);
