#pragma once

#include "ui/TextId.h"

// The process-wide text table: kLanguageCount columns of TXT_COUNT texts,
// UTF-8 encoded. Lookups read the column chosen by appState.languageIndex.
const char* text(TextId id);

// The text of one column, whatever the chosen language (tests and tools).
const char* textIn(int languageIndex, TextId id);
