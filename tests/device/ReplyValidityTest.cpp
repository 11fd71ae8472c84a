#include "device/ReplyValidity.h"

#include <gtest/gtest.h>

#include <string>

using device::ReplyField;

TEST(ReplyValidityTest, ReplyIsValidOnlyAsAWholeNumberOfItsFieldsRange) {
    const struct {
        ReplyField field;
        const char* reply;
        int dropMode;
        bool valid;
    } cases[] = {
        // Drop number: a count the device takes where the mode uses it.
        {ReplyField::DropNr, "44", 1, true},
        {ReplyField::DropNr, "1", 0, true},
        {ReplyField::DropNr, "6000", 1, true},
        {ReplyField::DropNr, " 12\n", 1, true},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(device::replyFieldName(c.field)) + " \"" + c.reply +
                     "\" in drop mode " + std::to_string(c.dropMode));
        EXPECT_EQ(device::replyValid(c.field, c.reply, c.dropMode), c.valid);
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
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(device::replyFieldName(c.field), c.name);
    }
}
