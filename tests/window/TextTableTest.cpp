#include "window/TextTable.h"
#include "window/AppContext.h"

#include <QUtf8StringView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Texts whose exact bytes matter: umlauts in UTF-8, line feeds, double spaces,
// the English "bis" of the interval ranges, and the rows that repeat others.
TEST(TextTableTest, TextsAreExactInEnglishAndGerman) {
    const struct {
        TextId id;
        const char* english;
        const char* german;
    } cases[] = {
        {TXT_SELECT_COM_PORT, "Select COM port...", "COM-Schnittstelle ausw\xC3\xA4hlen..."},
        {TXT_SELECT_PORT, "Select port...", "W\xC3\xA4hle Port..."},
        {TXT_COUNTER, "Counter", "Z\xC3\xA4hler"},
        {TXT_DEVICE_TYPE, "Device type", "Ger\xC3\xA4tetyp"},
        {TXT_DROP_SENSOR_OVERDRIVEN, "Drop sensor is overdriven",
         "Tropfsensor ist \xC3\xBC"
         "bersteuert"},
        {TXT_OPERATION_MODE, "Operation mode", "Betriebsmodus"},
        {TXT_OPERATING_MODE, "Operating mode", "Betriebsmodus"},
        {TXT_UPRIGHT, "Upright", "Aufrecht"},
        {TXT_UPRIGHT2, "Upright", "Aufrecht"},
        {TXT_APP_TITLE, "Nolvane Configuration Tool", "Nolvane Configuration Tool"},
        {TXT_START_STOP_KEY, "Start/stop button", "Start/Stopp-Taste"},
        {TXT_ERR_LEAD_TIME,
         "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n"
         "- Lead time  (Range: 0 to 600)",
         "Fehlerhafte Parameterkonfiguration!\n\nBitte \xC3\xBC"
         "berpr\xC3\xBC"
         "fen Sie den "
         "folgenden eingegebenen Wert:\n\n- Vorlaufzeit  (Wertebereich: 0 bis 600)"},
        {TXT_ERR_INTERVAL_100MS,
         "Invalid parameter configuration!\n\n- Interval duration  (Range: 0.2 s bis 600.0 s)\n\n"
         "Please check the following specified values:\n- Lead time\n- Dispensing duration per "
         "interval\n- Idling time",
         "Fehlerhafte Parameterkonfiguration!\n\n- Intervalldauer  (Wertebereich: 0.2 s bis "
         "600.0 s)\n\nBitte \xC3\xBC"
         "berpr\xC3\xBC"
         "fen Sie die folgenden eingegebenen Werte:\n"
         "- Vorlaufzeit\n- Abgabedauer pro Intervall\n- Leerlaufzeit"},
        {TXT_ERR_INTERVAL_UNITS,
         "Invalid parameter configuration!\n\n- Interval duration  (Range: 2 to 6000 units of the "
         "time basis)\n\nPlease check the following specified values:\n- Lead time\n- Dispensing "
         "duration per interval\n- Idling time",
         "Fehlerhafte Parameterkonfiguration!\n\n- Intervalldauer  (Wertebereich: 2 bis 6000 "
         "Einheiten der Zeitbasis)\n\nBitte \xC3\xBC"
         "berpr\xC3\xBC"
         "fen Sie die folgenden eingegebenen Werte:\n- Vorlaufzeit\n- Abgabedauer pro "
         "Intervall\n- Leerlaufzeit"},
        {TXT_ERR_INTERVAL_ORDER,
         "Invalid parameter configuration!\n\nThe interval settings cannot be sent in an order "
         "that "
         "the device accepts: after each single command, the device's interval duration must stay "
         "longer than its lead time plus its dispensing duration per interval.\n\nPlease lengthen "
         "the idling time or the lead time. The time basis must be 1.0 s or 0.1 s.",
         "Fehlerhafte Parameterkonfiguration!\n\nDie Intervalleinstellungen lassen sich nicht in "
         "einer Reihenfolge \xC3\xBC"
         "bertragen, die das Ger\xC3\xA4t annimmt: Nach jedem einzelnen Befehl muss die "
         "Intervalldauer des Ger\xC3\xA4ts l\xC3\xA4nger bleiben als seine Vorlaufzeit plus seine "
         "Abgabedauer pro Intervall.\n\nBitte verl\xC3\xA4ngern Sie die Leerlaufzeit oder die "
         "Vorlaufzeit. Die Zeitbasis muss 1.0 s oder 0.1 s betragen."},
        {TXT_ERR_TIME_BASE,
         "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n"
         "- Time basis  (1.0 s or 0.1 s)",
         "Fehlerhafte Parameterkonfiguration!\n\nBitte \xC3\xBC"
         "berpr\xC3\xBC"
         "fen Sie den folgenden eingegebenen Wert:\n\n- Zeitbasis  (1.0 s oder 0.1 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(textIn(0, c.id), c.english);
        EXPECT_STREQ(textIn(1, c.id), c.german);
        EXPECT_STREQ(textIn(2, c.id), c.english);
    }
}

// Every entry is valid UTF-8 without a percent sign (so it may serve as a
// format), the French column repeats the English one, and only the rows
// that read the same in both languages have equal English and German texts.
TEST(TextTableTest, EveryEntryIsUsable) {
    // The change history names the command line's commands as they are typed.
    const TextId sameInBothLanguages[] = {TXT_STATUS,        TXT_START,       TXT_APP_TITLE,
                                          TXT_HISTORY_APPLY, TXT_HISTORY_SET, TXT_HISTORY_RESTORE,
                                          TXT_HISTORY_START};
    for (int row = 0; row < TXT_COUNT; ++row) {
        const TextId id = static_cast<TextId>(row);
        SCOPED_TRACE(row);
        for (int column = 0; column < kLanguageCount; ++column) {
            const char* entry = textIn(column, id);
            ASSERT_NE(entry, nullptr);
            EXPECT_GT(std::strlen(entry), 0u);
            EXPECT_EQ(std::strchr(entry, '%'), nullptr);
            EXPECT_TRUE(QUtf8StringView(entry).isValidUtf8());
        }
        EXPECT_STREQ(textIn(2, id), textIn(0, id));
        const bool same = std::string(textIn(0, id)) == textIn(1, id);
        const bool expectedSame =
            std::find(std::begin(sameInBothLanguages), std::end(sameInBothLanguages), id) !=
            std::end(sameInBothLanguages);
        EXPECT_EQ(same, expectedSame);
    }
}

TEST(TextTableTest, LookupFollowsTheChosenColumnAndFallsBackToEnglish) {
    const struct {
        int languageIndex;
        const char* exit;
    } cases[] = {
        {0, "Exit"}, {1, "Ende"}, {2, "Exit"}, {-1, "Exit"}, {3, "Exit"}, {1000, "Exit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languageIndex);
        AppContext context;
        context.appState.languageIndex = c.languageIndex;
        EXPECT_STREQ(context.text(TXT_EXIT), c.exit);
    }
    EXPECT_STREQ(textIn(0, TXT_COUNT), "");
    EXPECT_STREQ(textIn(1, static_cast<TextId>(-1)), "");
}

} // namespace
