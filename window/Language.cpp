#include "window/Language.h"

#include "settings/NumericLocale.h"

#include <QLocale>
#include <QString>
#include <clocale>
#include <cstring>
#include <string>

namespace {

struct LanguageWord {
    const char* code;
    const char* word;
};

// The languages with a text column of their own, by ISO 639-1 code, and the
// word a Windows locale name begins with for each.
constexpr LanguageWord kLanguageWords[] = {
    {"en", "English"},
    {"de", "German"},
    {"fr", "French"},
};

// Length of the language code a POSIX locale name begins with (two or three
// lower-case letters, then the end, a territory, a code set or a modifier),
// or 0 when the name has no such code ("C", "POSIX", "German_Germany.1252").
size_t posixLanguageCodeLength(const char* name) {
    size_t length = 0;
    while (name[length] >= 'a' && name[length] <= 'z') {
        ++length;
    }
    const char next = name[length];
    const bool ended = next == '\0' || next == '_' || next == '.' || next == '@';
    return (length == 2 || length == 3) && ended ? length : 0;
}

// The name of the user's locale: what the C library switched to, or, when it
// could not switch (a locale named by the environment but not installed, as
// "de_DE.UTF-8" often is), the environment as Qt reads it.
std::string userLocaleName() {
    if (const char* name = std::setlocale(LC_ALL, "")) {
        std::string copy = name;
        // Categories set to different locales give a composite name
        // ("LC_CTYPE=...;LC_MESSAGES=..."); the language of the texts is the
        // one of the messages category.
        if (copy.find(';') != std::string::npos) {
            const char* messages = std::setlocale(LC_MESSAGES, nullptr);
            copy = messages != nullptr ? messages : "";
        }
        return copy;
    }
    return QLocale::system().name().toStdString();
}

} // namespace

int languageIndexForName(const char* localeName) {
    if (localeName == nullptr) {
        return 0;
    }
    if (std::strstr(localeName, "English") != nullptr) {
        return 0;
    }
    if (std::strstr(localeName, "German") != nullptr) {
        return 1;
    }
    if (std::strstr(localeName, "French") != nullptr) {
        return 2;
    }
    return 0;
}

const char* windowsLanguageName(const char* posixName) {
    if (posixName == nullptr) {
        return nullptr;
    }
    const size_t length = posixLanguageCodeLength(posixName);
    for (const LanguageWord& language : kLanguageWords) {
        if (length == std::strlen(language.code) &&
            std::strncmp(posixName, language.code, length) == 0) {
            return language.word;
        }
    }
    return posixName;
}

int chooseLanguage() {
    const std::string name = userLocaleName();
    const int languageIndex = languageIndexForName(windowsLanguageName(name.c_str()));
    // The user's locale set above covers numbers too; they keep the tool's
    // own form, while the other categories stay the user's.
    useDotDecimalSeparator();
    return languageIndex;
}
