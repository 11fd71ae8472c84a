#include "device/ReplyValidity.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using device::ReplyField;

TEST(ReplyValidityTest, ReplyIsValidOnlyAsAWholeNumberOfItsFieldsRange) {
    const struct {
        ReplyField field;
        std::string_view reply;
        int dropMode;
        bool valid;
    } cases[] = {
        // Drop number: a count the device takes where the mode uses it.
        {ReplyField::DropNr, "44", 1, true},
        {ReplyField::DropNr, "1", 0, true},
        {ReplyField::DropNr, "6000", 1, true},
        {ReplyField::DropNr, " 12 ", 1, true},
        // A control character is never part of a value, nor a NUL, however
        // much a reader that stops there would take.
        {ReplyField::DropNr, " 12\n", 1, false},
        {ReplyField::DropNr, "\t12", 1, false},
        {ReplyField::DropNr, std::string_view("12\0", 3), 1, false},
        {ReplyField::LeadTime,
         std::string_view("3\0"
                          "00",
                          4),
         1, false},
        {ReplyField::TimeBase, std::string_view("1.0\0", 4), 1, false},
        {ReplyField::Interval, std::string_view("20\0 5", 5), 2, false},
        {ReplyField::InitTime, "5\x7f", 1, false},
        {ReplyField::DropNr, "+12", 1, true},
        {ReplyField::DropNr, "-5", 1, false},
        {ReplyField::DropNr, "99999999999", 1, false},
        {ReplyField::DropNr, "4294967291", 1, false},
        {ReplyField::DropNr, "abc", 1, false},
        {ReplyField::DropNr, "", 1, false},
        {ReplyField::DropNr, "12 drops", 1, false},
        {ReplyField::DropNr, "1.5", 1, false},
        {ReplyField::DropNr, "0", 1, false},
        {ReplyField::DropNr, "6001", 0, false},
        // Interval mode does not use it: any count the record holds, never a
        // negative one or one beyond 32 bits.
        {ReplyField::DropNr, "0", 2, true},
        {ReplyField::DropNr, "4294967295", 2, true},
        {ReplyField::DropNr, "-5", 2, false},
        {ReplyField::DropNr, "4294967296", 2, false},
        // Codes.
        {ReplyField::OperatingMode, "0", 1, true},
        {ReplyField::OperatingMode, "1", 1, true},
        {ReplyField::OperatingMode, "7", 1, false},
        {ReplyField::OperatingMode, "-1", 1, false},
        {ReplyField::DropMode, "2", 2, true},
        {ReplyField::DropMode, "3", 2, false},
        {ReplyField::KeyMode, "3", 1, true},
        {ReplyField::KeyMode, "9", 1, false},
        {ReplyField::InitSystem, "1", 1, true},
        {ReplyField::InitSystem, "2", 1, false},
        // Time base: exactly one of the two, as the device writes it.
        {ReplyField::TimeBase, "1.000000", 1, true},
        {ReplyField::TimeBase, "0.100000", 2, true},
        {ReplyField::TimeBase, "1", 1, true},
        {ReplyField::TimeBase, "banana", 1, false},
        {ReplyField::TimeBase, "0.5", 1, false},
        {ReplyField::TimeBase, "1.0 s", 1, false},
        {ReplyField::TimeBase, "nan", 1, false},
        {ReplyField::TimeBase, "0.5", 0, true},
        {ReplyField::TimeBase, "inf", 0, false},
        // Amounts of the other modes.
        {ReplyField::LeadTime, "600", 1, true},
        {ReplyField::LeadTime, "0", 2, true},
        {ReplyField::LeadTime, "601", 1, false},
        {ReplyField::Interval, "20 5", 2, true},
        {ReplyField::Interval, "6000 6000", 2, true},
        {ReplyField::Interval, "20", 2, false},
        {ReplyField::Interval, "20 0", 2, false},
        {ReplyField::Interval, "6001 5", 2, false},
        {ReplyField::Interval, "20 5 7", 2, false},
        {ReplyField::Interval, "0 0", 1, true},
        // The device's own values: any signed 32-bit number.
        {ReplyField::InitTime, "-1", 1, true},
        {ReplyField::InitTime, "2147483648", 1, false},
        {ReplyField::DropCounter, "-2147483648", 1, true},
        {ReplyField::DropCounter, "x", 1, false},
        {ReplyField::IntervalState, "1", 2, true},
        {ReplyField::IntervalState, "", 2, false},
        // The run and the interval run are on or off.
        {ReplyField::IntervalState, "0", 2, true},
        {ReplyField::IntervalState, "2", 2, false},
        {ReplyField::Status, "0", 1, true},
        {ReplyField::Status, "1", 1, true},
        {ReplyField::Status, "2", 1, false},
        {ReplyField::Status, "7", 1, false},
        {ReplyField::Error, "21", 1, true},
        {ReplyField::Error, "99999999999", 1, false},
        {ReplyField::Error, "20x", 1, false},
        {ReplyField::DropCounter, "4294967297", 1, false},
        {ReplyField::DropCounter, "12abc", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(device::replyFieldName(c.field)) + " \"" + std::string(c.reply) +
                     "\" in drop mode " + std::to_string(c.dropMode));
        EXPECT_EQ(device::replyValid(c.field, c.reply, DropMode{c.dropMode}), c.valid);
    }
}

TEST(ReplyValidityTest, FieldsAreNamedByTheirDocumentKeys) {
    const struct {
        ReplyField field;
        const char* name;
    } cases[] = {
        {ReplyField::OperatingMode, "operatingMode"},
        {ReplyField::DropMode, "dropMode"},
        {ReplyField::DropNr, "dropNr"},
        {ReplyField::LeadTime, "leadTime"},
        {ReplyField::Interval, "interval"},
        {ReplyField::TimeBase, "timeBase"},
        {ReplyField::InitSystem, "initSystem"},
        {ReplyField::KeyMode, "keyMode"},
        {ReplyField::InitTime, "initTime"},
        {ReplyField::DropCounter, "dropCounter"},
        {ReplyField::IntervalState, "intervalState"},
        {ReplyField::Status, "status"},
        {ReplyField::Error, "error"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(device::replyFieldName(c.field), c.name);
    }
}

// What the window takes from a reply, by the lenient reader that stops at the
// first character after a number, is the device's value only when the number
// fits its field and no NUL cut the text: anything else is no answer, never a
// wrapped number.
TEST(ReplyValidityTest, ReplyFitsWhenItsNumberFitsItsFieldWithoutWrapping) {
    const struct {
        ReplyField field;
        std::string_view reply;
        bool fits;
    } cases[] = {
        {ReplyField::DropCounter, "17", true},
        {ReplyField::DropCounter, "7 s", true},
        {ReplyField::DropCounter, "-2147483648", true},
        {ReplyField::DropCounter, "2147483648", false},
        {ReplyField::DropCounter, "4294967297", false},
        {ReplyField::DropCounter, "99999999999", false},
        {ReplyField::Error, "99999999999", false},
        {ReplyField::Error, "garbage", true},
        {ReplyField::Status, std::string_view("1\0", 2), false},
        {ReplyField::DropNr, "4294967295", true},
        {ReplyField::DropNr, "4294967296", false},
        {ReplyField::DropNr, "-1", false},
        {ReplyField::Interval, "20 5", true},
        {ReplyField::Interval, "20 4294967296", false},
        {ReplyField::Interval, "4294967296", false},
        {ReplyField::LeadTime,
         std::string_view("3\0"
                          "00",
                          4),
         false},
        {ReplyField::TimeBase, "1e999", true},
        {ReplyField::TimeBase, std::string_view("1.0\0", 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(device::replyFieldName(c.field)) + " \"" + std::string(c.reply) +
                     "\"");
        EXPECT_EQ(device::replyFits(c.field, c.reply), c.fits);
    }
}
