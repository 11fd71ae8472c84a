#pragma once

class MainView;

// Differences between editSettings and deviceSettings in the fields that the
// window's drop mode uses; a drop mode outside 0 to 2 compares nothing.
int countUnsentDifferences();

// Compares editSettings with deviceSettings for the fields the drop mode uses,
// enables Start when nothing differs and sets the three transfer lamps.
void updateChangeIndicator(MainView& view);
