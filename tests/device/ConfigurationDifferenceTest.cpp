#include "device/ConfigurationDifference.h"
#include "device/TransferPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

ConfigurationDocument documentWith(const char* settings) {
    const auto parsed = parseConfigurationDocument(
        QByteArray(R"({"format": "nolvane-configuration", "formatVersion": 1, "settings": {)") +
        settings + "}}");
    if (const auto* error = std::get_if<DocumentError>(&parsed)) {
        ADD_FAILURE() << settings << ": " << error->field.toStdString() << " "
                      << error->reason.toStdString();
        return {};
    }
    return std::get<ConfigurationDocument>(parsed);
}

constexpr char kManual[] = R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                              "timeBase": 0.1, "initSystem": 1, "keyMode": 2)";
constexpr char kManualWithoutKeyMode[] = R"("operatingMode": 1, "dropMode": 1, "dropNr": 44,
                                            "leadTime": 3, "timeBase": 0.1, "initSystem": 1)";
constexpr char kManualWithInitTime[] = R"("operatingMode": 1, "dropMode": 1, "dropNr": 44,
                                          "leadTime": 3, "timeBase": 0.1, "initSystem": 1,
                                          "keyMode": 2, "initTime": 9)";
constexpr char kIntervalTotal[] = R"("operatingMode": 1, "dropMode": 2, "leadTime": 4,
                                     "intervalDispense": 7, "interval": 30, "timeBase": 0.1,
                                     "initSystem": 1, "keyMode": 2)";
constexpr char kIntervalIdle[] = R"("operatingMode": 1, "dropMode": 2, "leadTime": 4,
                                    "intervalDispense": 7, "idleTime": 19, "timeBase": 0.1,
                                    "initSystem": 1, "keyMode": 2)";
constexpr char kIntervalBoth[] = R"("operatingMode": 1, "dropMode": 2, "leadTime": 4,
                                    "intervalDispense": 7, "idleTime": 19, "interval": 30,
                                    "timeBase": 0.1, "initSystem": 1, "keyMode": 2)";
constexpr char kUpright[] = R"("operatingMode": 0, "dropMode": 0, "dropNr": 20,
                               "initSystem": 0, "keyMode": 2)";

// A device that holds kManual, and in its interval fields kIntervalTotal.
DeviceSettings manualDevice() {
    return DeviceSettings{.dropNr = 44,
                          .dropMode = DropMode::Manual,
                          .interval = 30,
                          .intervalDispense = 7,
                          .leadTime = 4,
                          .operatingMode = OperatingMode::Inverse,
                          .initSystem = 1,
                          .initTime = 5,
                          .keyMode = KeyMode::FunctionOffLedOn,
                          .timeBase = 0.1};
}

DeviceSettings changed(void (*change)(DeviceSettings&)) {
    DeviceSettings settings = manualDevice();
    settings.leadTime = 3;
    change(settings);
    return settings;
}

DeviceSettings intervalDevice(void (*change)(DeviceSettings&)) {
    DeviceSettings settings = manualDevice();
    settings.dropMode = DropMode::Interval;
    change(settings);
    return settings;
}

// "dropNr 44 40": key, document's value, device's value.
std::vector<std::string> described(const std::vector<SettingsDifference>& differences) {
    std::vector<std::string> lines;
    for (const SettingsDifference& difference : differences) {
        lines.push_back((settingsKeyName(difference.key) + QLatin1Char(' ') +
                         QString::number(difference.document) + QLatin1Char(' ') +
                         QString::number(difference.device))
                            .toStdString());
    }
    return lines;
}

void none(DeviceSettings&) {}

} // namespace

TEST(ConfigurationDifferenceTest, ComparesWhatATransferOfTheDocumentSends) {
    const struct {
        const char* name;
        const char* document;
        DeviceSettings device;
        double firmware;
        std::vector<std::string> differences;
    } cases[] = {
        {"manual, held", kManual, changed(none), 1.07, {}},
        {"manual, drops and lead time differ",
         kManual,
         changed([](DeviceSettings& s) {
             s.dropNr = 40;
             s.leadTime = 9;
         }),
         1.07,
         {"dropNr 44 40", "leadTime 3 9"}},
        {"manual, every setting differs",
         kManual,
         DeviceSettings{.dropNr = 1,
                        .dropMode = DropMode::Interval,
                        .interval = 1,
                        .intervalDispense = 1,
                        .leadTime = 1,
                        .operatingMode = OperatingMode::Upright,
                        .initSystem = 0,
                        .initTime = 1,
                        .keyMode = KeyMode::FunctionOffLedOff,
                        .timeBase = 1.0},
         1.07,
         {"operatingMode 1 0", "dropMode 1 2", "dropNr 44 1", "leadTime 3 1", "timeBase 0.1 1",
          "initSystem 1 0", "keyMode 2 0"}},
        {"manual, the unused interval differs",
         kManual,
         changed([](DeviceSettings& s) {
             s.interval = 99;
             s.intervalDispense = 98;
         }),
         1.07,
         {}},
        {"manual, the device's time base is not a number",
         kManual,
         changed([](DeviceSettings& s) { s.timeBase = std::nan(""); }),
         1.07,
         {"timeBase 0.1 nan"}},
        // Firmware without key modes holds key mode 0 only, the value its
        // record keeps.
        {"manual, key mode on firmware 1.06",
         kManual,
         changed([](DeviceSettings& s) { s.keyMode = KeyMode::FunctionOffLedOff; }),
         1.06,
         {"keyMode 2 0"}},
        {"manual, firmware 1.06 with the document's key mode in its record",
         kManual,
         changed([](DeviceSettings& s) { s.keyMode = KeyMode::FunctionOffLedOn; }),
         1.06,
         {}},
        {"manual, key mode on firmware 1.07",
         kManual,
         changed([](DeviceSettings& s) { s.keyMode = KeyMode::FunctionOffLedOff; }),
         1.07,
         {"keyMode 2 0"}},
        {"manual, no key mode in the document",
         kManualWithoutKeyMode,
         changed([](DeviceSettings& s) { s.keyMode = KeyMode::FunctionOnLedOn; }),
         1.07,
         {}},
        {"manual, the initialisation time is the device's own",
         kManualWithInitTime,
         changed(none),
         1.07,
         {}},
        {"interval by its total, held", kIntervalTotal, intervalDevice(none), 1.07, {}},
        {"interval by its total, total differs",
         kIntervalTotal,
         intervalDevice([](DeviceSettings& s) { s.interval = 31; }),
         1.07,
         {"interval 30 31"}},
        {"interval by its total, lead time differs",
         kIntervalTotal,
         intervalDevice([](DeviceSettings& s) { s.leadTime = 5; }),
         1.07,
         {"leadTime 4 5"}},
        {"interval by its idling time, total differs",
         kIntervalIdle,
         intervalDevice([](DeviceSettings& s) { s.interval = 31; }),
         1.07,
         {"idleTime 19 20"}},
        {"interval by its idling time, lead time differs",
         kIntervalIdle,
         intervalDevice([](DeviceSettings& s) { s.leadTime = 5; }),
         1.07,
         {"leadTime 4 5", "idleTime 19 18"}},
        {"interval by both, compared once",
         kIntervalBoth,
         intervalDevice([](DeviceSettings& s) { s.interval = 31; }),
         1.07,
         {"interval 30 31"}},
        {"interval, the unused drop number differs",
         kIntervalTotal,
         intervalDevice([](DeviceSettings& s) { s.dropNr = 1; }),
         1.07,
         {}},
        {"interval, device in manual mode", kIntervalTotal, manualDevice(), 1.07, {"dropMode 2 1"}},
        {"upright, held whatever its unused settings",
         kUpright,
         DeviceSettings{.dropNr = 20,
                        .dropMode = DropMode::Manual,
                        .interval = 5,
                        .intervalDispense = 9,
                        .leadTime = 9,
                        .operatingMode = OperatingMode::Upright,
                        .initSystem = 0,
                        .initTime = 3,
                        .keyMode = KeyMode::FunctionOffLedOn,
                        .timeBase = 1.0},
         1.07,
         {}},
        {"upright document, inverse device",
         kUpright,
         manualDevice(),
         1.07,
         {"operatingMode 0 1", "dropNr 20 44", "initSystem 0 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            described(configurationDifferences(documentWith(c.document), c.device, c.firmware)),
            c.differences);
    }
}

// Of the differences, those in a setting the firmware lacks are the ones no
// transfer can mend.
TEST(ConfigurationDifferenceTest, FindsTheDifferenceBeyondTheFirmware) {
    const struct {
        const char* name;
        const char* document;
        double firmware;
        std::vector<std::string> beyond;
    } cases[] = {
        {"key mode on firmware 1.06", kManual, 1.06, {"keyMode 2 0"}},
        {"key mode on firmware 1.07", kManual, 1.07, {}},
        {"no key mode in the document", kManualWithoutKeyMode, 1.06, {}},
    };
    const DeviceSettings device = changed([](DeviceSettings& s) {
        s.keyMode = KeyMode::FunctionOffLedOff;
        s.dropNr = 1;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SettingsDifference> beyond =
            differenceBeyondFirmware(documentWith(c.document), device, c.firmware);
        EXPECT_EQ(described(beyond ? std::vector{*beyond} : std::vector<SettingsDifference>{}),
                  c.beyond);
    }
}

// The keyword of the command that gives a device the setting; none for the
// initialisation time, which no command sets.
const char* keywordOf(SettingsKey key) {
    switch (key) {
    case SettingsKey::OperatingMode:
        return "operatingmode";
    case SettingsKey::DropMode:
        return "dropmode";
    case SettingsKey::DropNr:
        return "dropnr";
    case SettingsKey::LeadTime:
        return "leadtime";
    case SettingsKey::IntervalDispense:
    case SettingsKey::IdleTime:
    case SettingsKey::Interval:
        return "interval";
    case SettingsKey::TimeBase:
        return "timebase";
    case SettingsKey::InitSystem:
        return "initsystem";
    case SettingsKey::InitTime:
        return "inittime";
    case SettingsKey::KeyMode:
        break;
    }
    return "keymode";
}

// "\r!dropnr 44\r" -> "dropnr".
std::set<std::string> keywordsOf(const TransferPlan& plan) {
    std::set<std::string> keywords;
    for (const std::string& command : plan.commands) {
        const size_t start = command.find('!') + 1;
        keywords.insert(command.substr(start, command.find_first_of(" \r", start) - start));
    }
    return keywords;
}

// The rule says "sent" for exactly the settings whose commands the transfer
// plan writes, for each drop mode and on both sides of the key mode's firmware.
TEST(ConfigurationDifferenceTest, SentSettingsAreThoseTheTransferPlanWrites) {
    for (const char* document : {kUpright, kManual, kIntervalTotal}) {
        const DeviceSettings settings = documentWith(document).settings;
        for (const double firmware : {1.06, 1.07}) {
            SCOPED_TRACE(std::string(document) + " on " + std::to_string(firmware));
            const auto planned = planTransfer(settings, settings, firmware);
            ASSERT_TRUE(std::holds_alternative<TransferPlan>(planned));
            const std::set<std::string> written = keywordsOf(std::get<TransferPlan>(planned));
            for (const SettingsKey key : kSettingsKeys) {
                SCOPED_TRACE(settingsKeyName(key).toStdString());
                const KeyTransfer transfer = keyTransfer(key, settings.dropMode, firmware);
                EXPECT_EQ(transfer == KeyTransfer::Sent, written.count(keywordOf(key)) == 1);
            }
        }
    }
}

TEST(ConfigurationDifferenceTest, SaysWhyASettingIsNotSent) {
    const struct {
        SettingsKey key;
        int32_t dropMode;
        double firmware;
        KeyTransfer transfer;
    } cases[] = {
        {SettingsKey::InitTime, 1, 1.07, KeyTransfer::NeverSent},
        {SettingsKey::KeyMode, 1, 1.06, KeyTransfer::NotInFirmware},
        {SettingsKey::KeyMode, 0, 1.07, KeyTransfer::Sent},
        {SettingsKey::LeadTime, 0, 1.07, KeyTransfer::UnusedInDropMode},
        {SettingsKey::DropMode, 0, 1.07, KeyTransfer::UnusedInDropMode},
        {SettingsKey::DropNr, 2, 1.07, KeyTransfer::UnusedInDropMode},
        {SettingsKey::IdleTime, 1, 1.07, KeyTransfer::UnusedInDropMode},
        {SettingsKey::IdleTime, 2, 1.07, KeyTransfer::Sent},
        {SettingsKey::TimeBase, 1, 1.07, KeyTransfer::Sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(settingsKeyName(c.key).toStdString() + " in drop mode " +
                     std::to_string(c.dropMode));
        EXPECT_EQ(keyTransfer(c.key, DropMode{c.dropMode}, c.firmware), c.transfer);
    }
}
