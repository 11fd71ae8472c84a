#include "window/Language.h"
#include "window/TextTable.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(LanguageTest, LocaleNamesChooseTheirColumn) {
    const struct {
        const char* name;
        int languageIndex;
    } cases[] = {
        {"German_Germany.1252", 1},
        {"German_Austria.1252", 1},
        {"English_United States.1252", 0},
        {"French_France.1252", 2},
        {"Spanish_Spain.1252", 0},
        {"de_DE.UTF-8", 1},
        {"de_AT", 1},
        {"de_CH", 1},
        {"de", 1},
        {"de@euro", 1},
        {"fr_FR", 2},
        {"fr_CA.UTF-8", 2},
        {"en_US", 0},
        {"en_GB.UTF-8", 0},
        {"es_ES.UTF-8", 0},
        {"dex_DE", 0},
        {"C", 0},
        {"C.UTF-8", 0},
        {"POSIX", 0},
        {"", 0},
        {"german", 0},
        {"English_German", 0},
        {"German_English", 0},
        {"French_German", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(languageIndexForName(windowsLanguageName(c.name)), c.languageIndex);
    }
    EXPECT_EQ(languageIndexForName(nullptr), 0);
}

TEST(LanguageTest, WindowsNamesPassThroughUnchanged) {
    const char* const names[] = {"German_Germany.1252", "French_France.1252", "C", "POSIX", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(windowsLanguageName(name), name);
    }
    EXPECT_STREQ(windowsLanguageName("de_DE.UTF-8"), "German");
    EXPECT_STREQ(windowsLanguageName("en"), "English");
    EXPECT_STREQ(windowsLanguageName("fr_BE@euro"), "French");
}

// The choice reads the environment of a freshly started process (Qt reads it
// once, when the application object is built), so each case runs in a child
// that starts with the case's environment. The child reports the column, a
// table text and a formatted number.
TEST(LanguageTest, ChoiceFollowsTheEnvironmentAndKeepsTheDecimalPoint) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* lang;
        const char* report;
    } cases[] = {
        {"de_DE.UTF-8", "column 1 Ende 2\\.5"}, {"de_CH.UTF-8", "column 1 Ende 2\\.5"},
        {"fr_FR.UTF-8", "column 2 Exit 2\\.5"}, {"en_US.UTF-8", "column 0 Exit 2\\.5"},
        {"C", "column 0 Exit 2\\.5"},
    };
    const bool hadLcAll = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray savedLcAll = qgetenv("LC_ALL");
    const QByteArray savedLang = qgetenv("LANG");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        unsetenv("LC_NUMERIC");
        setenv("LANG", c.lang, 1);
        EXPECT_EXIT(
            {
                const int column = chooseLanguage();
                char number[16];
                std::snprintf(number, sizeof number, "%.1f", 2.5);
                std::fprintf(stderr, "column %d %s %s\n", column, textIn(column, TXT_EXIT), number);
                std::fflush(stderr);
                _exit(0);
            },
            ::testing::ExitedWithCode(0), c.report);
    }
    if (hadLcAll) {
        qputenv("LC_ALL", savedLcAll);
    }
    qputenv("LANG", savedLang);
}

} // namespace
