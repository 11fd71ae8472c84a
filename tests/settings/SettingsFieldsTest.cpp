#include "settings/SettingsFields.h"

#include "device/TransferPlan.h"
#include "settings/ChangeComparison.h"
#include "settings/ConfigurationDocument.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <variant>

namespace {

std::string nameOf(const SettingsField& field) {
    return field.name;
}

// A record in which every field holds a value of its own, so that a field
// read from another's member shows.
DeviceSettings distinctSettings() {
    return DeviceSettings{.dropNr = 11,
                          .dropMode = DropMode::Interval,
                          .interval = 97,
                          .intervalDispense = 13,
                          .leadTime = 17,
                          .operatingMode = OperatingMode::Inverse,
                          .initSystem = 1,
                          .initTime = 23,
                          .keyMode = KeyMode::FunctionOnLedOn,
                          .timeBase = 0.1};
}

// Valid settings in a drop mode, each field different from otherSettings'.
DeviceSettings settingsInDropMode(DropMode dropMode) {
    return DeviceSettings{.dropNr = 45,
                          .dropMode = dropMode,
                          .interval = 40,
                          .intervalDispense = 8,
                          .leadTime = 5,
                          .operatingMode = dropMode == DropMode::Drops ? OperatingMode::Upright
                                                                       : OperatingMode::Inverse,
                          .initSystem = 1,
                          .initTime = 6,
                          .keyMode = KeyMode::FunctionOffLedOn,
                          .timeBase = 0.1};
}

// A device of the other type, every field different, from which a transfer
// of settingsInDropMode(dropMode) can go out in either order of lead time and
// interval.
DeviceSettings otherSettings(DropMode dropMode) {
    return DeviceSettings{.dropNr = 44,
                          .dropMode =
                              dropMode == DropMode::Drops ? DropMode::Manual : DropMode::Drops,
                          .interval = 30,
                          .intervalDispense = 7,
                          .leadTime = 4,
                          .operatingMode = dropMode == DropMode::Drops ? OperatingMode::Inverse
                                                                       : OperatingMode::Upright,
                          .initSystem = 0,
                          .initTime = 5,
                          .keyMode = KeyMode::FunctionOnLedOff,
                          .timeBase = 1.0};
}

// The keyword of the command that sets a field: "\r!dropnr 45\r" sets dropNr.
// The interval command carries the dispensing duration too, and so the idling
// time they make.
std::set<std::string> fieldsSetBy(const TransferPlan& plan) {
    std::set<std::string> keywords;
    for (const std::string& command : plan.commands) {
        const size_t start = command.find('!') + 1;
        keywords.insert(command.substr(start, command.find_first_of(" \r", start) - start));
    }
    std::set<std::string> fields;
    for (const SettingsField& field : settingsFields()) {
        std::string keyword;
        for (const char c : nameOf(field)) {
            keyword += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const bool intervalPart =
            field.key == SettingsKey::IntervalDispense || field.key == SettingsKey::IdleTime;
        if (keywords.count(intervalPart ? std::string("interval") : keyword) == 1) {
            fields.insert(field.name);
        }
    }
    return fields;
}

TEST(SettingsFieldsTest, EveryKeyHasOneNameThatLeadsBackToIt) {
    std::set<std::string> names;
    for (const SettingsKey key : kSettingsKeys) {
        const SettingsField& field = settingsField(key);
        SCOPED_TRACE(nameOf(field));
        EXPECT_EQ(field.key, key);
        EXPECT_EQ(settingsKeyNamed(settingsKeyName(key)), key);
        EXPECT_TRUE(names.insert(field.name).second);
    }
    for (const char* unknown : {"", "dropnr", "DropNr", "dropNr ", "intervalState"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(settingsKeyNamed(QString::fromLatin1(unknown)).has_value());
    }
}

// Each stored field reads and writes a member of its own and no other; the
// idling time writes only the interval, which then leaves it as its remainder.
TEST(SettingsFieldsTest, EveryFieldRoundTripsThroughTheRecord) {
    for (const SettingsField& field : settingsFields()) {
        SCOPED_TRACE(nameOf(field));
        const DeviceSettings before = distinctSettings();
        const double value = field.access.get(before) == field.recordRange.min
                                 ? field.recordRange.max
                                 : field.recordRange.min;
        DeviceSettings after = before;
        field.access.set(after, value);
        EXPECT_EQ(field.access.get(after), value);
        EXPECT_NE(after, before);
        for (const SettingsField& other : settingsFields()) {
            const bool changes = other.key == field.key ||
                                 (!field.access.stored && other.key == SettingsKey::Interval);
            if (other.access.stored && !changes) {
                EXPECT_EQ(other.access.get(after), other.access.get(before)) << other.name;
            }
        }
    }
}

// The drop-mode and sending columns say what planTransfer writes, for every
// drop mode and on both sides of the key mode's firmware; the device's copy
// after the transfer takes every field sent, keeps every field the drop mode
// does not use, and leaves no difference for the change lamps.
TEST(SettingsFieldsTest, ColumnsAgreeWithWhatATransferSends) {
    for (const DropMode dropMode : {DropMode::Drops, DropMode::Manual, DropMode::Interval}) {
        for (const double firmware : {1.06, 1.07}) {
            SCOPED_TRACE("drop mode " + std::to_string(deviceNumber(dropMode)) + ", firmware " +
                         std::to_string(firmware));
            const DeviceSettings edit = settingsInDropMode(dropMode);
            const DeviceSettings device = otherSettings(dropMode);
            const auto planned = planTransfer(edit, device, firmware);
            ASSERT_TRUE(std::holds_alternative<TransferPlan>(planned));
            const std::set<std::string> sent = fieldsSetBy(std::get<TransferPlan>(planned));
            const DeviceSettings after = afterTransfer(edit, device);
            for (const SettingsField& field : settingsFields()) {
                SCOPED_TRACE(nameOf(field));
                const bool used = usedInDropMode(field, dropMode);
                bool expected = false;
                switch (field.sending) {
                case Sending::Always:
                    expected = true;
                    break;
                case Sending::InItsDropModes:
                    expected = used;
                    break;
                case Sending::KeyModeFirmware:
                    expected = firmware >= 1.07;
                    break;
                case Sending::Never:
                    break;
                }
                EXPECT_EQ(sent.count(field.name) == 1, expected);
                if (expected) {
                    EXPECT_EQ(field.access.get(after), field.access.get(edit));
                }
                if (!used && field.access.stored) {
                    EXPECT_EQ(field.access.get(after), field.access.get(device));
                }
            }
            EXPECT_EQ(countDifferences(edit, after), 0);
            EXPECT_GT(countDifferences(edit, device), 0);
        }
    }
}

// The document holds every field under its name with the record's value, in
// the table's order.
TEST(SettingsFieldsTest, DocumentNamesEveryFieldInOrder) {
    const DeviceSettings settings = distinctSettings();
    const QByteArray text = configurationDocumentJson(DeviceInfo{}, settings);
    const QJsonObject written = QJsonDocument::fromJson(text).object()["settings"].toObject();
    EXPECT_EQ(written.size(), static_cast<qsizetype>(kSettingsKeyCount));
    qsizetype previous = -1;
    for (const SettingsField& field : settingsFields()) {
        SCOPED_TRACE(nameOf(field));
        EXPECT_EQ(written[QLatin1StringView(field.name)].toDouble(), field.access.get(settings));
        const qsizetype at = text.indexOf('"' + QByteArray(field.name) + '"');
        EXPECT_GT(at, previous);
        previous = at;
    }
}

// A document read back gives the record it was written from, with the amounts
// and time base a drop mode does not use at either end of what the record
// holds.
TEST(SettingsFieldsTest, DocumentReadsBackTheRecordOfEveryDropMode) {
    for (const DropMode dropMode : {DropMode::Drops, DropMode::Manual, DropMode::Interval}) {
        for (const bool highEnd : {false, true}) {
            SCOPED_TRACE("drop mode " + std::to_string(deviceNumber(dropMode)) +
                         (highEnd ? ", high" : ", low"));
            DeviceSettings settings = settingsInDropMode(dropMode);
            for (const SettingsField& field : settingsFields()) {
                if (field.access.stored && field.kind != FieldKind::Code &&
                    !usedInDropMode(field, dropMode)) {
                    field.access.set(settings,
                                     highEnd ? field.recordRange.max : field.recordRange.min);
                }
            }
            const auto parsed =
                parseConfigurationDocument(configurationDocumentJson(DeviceInfo{}, settings));
            ASSERT_TRUE(std::holds_alternative<ConfigurationDocument>(parsed))
                << std::get<DocumentError>(parsed).field.toStdString() << ": "
                << std::get<DocumentError>(parsed).reason.toStdString();
            EXPECT_EQ(std::get<ConfigurationDocument>(parsed).settings, settings);
        }
    }
}

} // namespace
