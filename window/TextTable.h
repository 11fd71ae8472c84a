#pragma once

#include "device/PortTerms.h"
#include "window/TextId.h"

// The text table: kLanguageCount columns of TXT_COUNT texts, UTF-8 encoded.
// The text of one column; an unknown column reads the English one.
const char* textIn(int languageIndex, TextId id);

// The row that holds the window's words of a port term.
TextId portTermText(device::PortTerm term);
