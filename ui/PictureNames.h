#pragma once

#include "ui/BitmapId.h"
#include "ui/ControlId.h"

// What assistive technology announces for the window's pictures, which show
// no text of their own: the name of each lamp and of the logo, and the colour
// a lamp shows, so that a screen reader tells which lamp is lit, from the
// text table.
//
// The lamp's name; "" for a control that is no lamp.
const char* lampName(ControlId id, int languageIndex);
// The colour of a lamp picture ("off" for grey); "" for BitmapId::None.
const char* lampColourName(BitmapId bitmap, int languageIndex);
const char* logoName(int languageIndex);
