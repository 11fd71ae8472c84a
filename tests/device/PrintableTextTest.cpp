#include "device/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whatever a device sends, the printed text holds no byte a terminal obeys,
// and what it shows tells the bytes apart.
// A message that holds escaped device text beside a typed path: what a
// terminal obeys is escaped, what was escaped before is not escaped again.
TEST(PrintableTextTest, TerminalSafeEscapesOnlyWhatATerminalWouldObey) {
    const struct {
        const char16_t* line;
        const char16_t* printed;
    } cases[] = {
        {u"COM9: e\x1b[31mvil.json: no such file", u"COM9: e\\x1b[31mvil.json: no such file"},
        {u"answered \"\\x00\" and \\ stays", u"answered \"\\x00\" and \\ stays"},
        {u"first\nsecond\tcolumn", u"first\nsecond\tcolumn"},
        {u"bell\a del\x7f csi\x9b bom\xfeff", u"bell\\x07 del\\x7f csi\\u009b bom\\ufeff"},
        {u"Dosierger\u00e4t \u20ac", u"Dosierger\u00e4t \u20ac"},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(terminalSafe(line), QString::fromUtf16(c.printed));
        EXPECT_EQ(terminalSafe(terminalSafe(line)), terminalSafe(line));
    }
}

TEST(PrintableTextTest, EscapesWhatATerminalWouldObey) {
    struct Case {
        std::string bytes;
        const char* printed;
    };
    const Case cases[] = {
        {"Nolvane Dispenser Firmware 1.07,HW2", "Nolvane Dispenser Firmware 1.07,HW2"},
        {"\x1b]0;pwned\x07\x1b[31mred", "\\x1b]0;pwned\\x07\\x1b[31mred"},
        {"a\rb\nc\td", "a\\rb\\nc\\td"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        // UTF-8 stays readable; C1 controls (here CSI, U+009B) are escaped.
        {"Dosierger\xc3\xa4t \xe2\x82\xac", "Dosierger\xc3\xa4t \xe2\x82\xac"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},
        // Characters that show nothing: a byte-order mark before a number, a
        // zero-width space, a right-to-left override, a line separator and a
        // tag character beyond U+FFFF.
        {"\xef\xbb\xbf"
         "3",
         "\\ufeff3"},
        {"1\xe2\x80\x8b"
         "0",
         "1\\u200b0"},
        {"abc\xe2\x80\xae"
         "fed",
         "abc\\u202efed"},
        {"a\xe2\x80\xa8"
         "b",
         "a\\u2028b"},
        {"\xf3\xa0\x80\x81", "\\U000e0001"},
        // Bytes that are no UTF-8: lone, cut short, overlong, surrogates.
        {"\xff\xfe", "\\xff\\xfe"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        const QString printed = printableText(c.bytes);
        EXPECT_EQ(printed, QString::fromUtf8(c.printed));
        for (const QChar character : printed) {
            const char16_t unit = character.unicode();
            EXPECT_FALSE(unit < 0x20 || (unit >= 0x7f && unit <= 0x9f)) << int(unit);
        }
    }
}

} // namespace
