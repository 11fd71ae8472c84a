#pragma once

// Chooses the text column from the user's locale (English 0, German 1,
// French 2, anything else 0) and returns it, then fixes the numeric
// conventions to "C" so every number uses "." as decimal separator.
int chooseLanguage();

// The ordered, case-sensitive rule on a locale name in Windows form
// ("German_Germany.1252"): "English" 0, else "German" 1, else "French" 2, else 0.
int languageIndexForName(const char* localeName);
// Maps a POSIX locale name ("de_DE.UTF-8", "fr", "C") onto the Windows form's
// leading language word ("German", ...); names already in Windows form pass
// through unchanged.
const char* windowsLanguageName(const char* posixName);
