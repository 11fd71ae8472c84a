#include "sim/DeviceModel.h"
#include "sim/FirmwareVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sim::DeviceConfig;
using sim::DeviceModel;

namespace {

const std::string version107 = "Nolvane Dispenser Firmware 1.07,HW2";

DeviceModel inverseDevice(std::int32_t dropMode = 1, const std::string& version = version107) {
    DeviceConfig config = sim::factoryConfig(1);
    config.dropMode = dropMode;
    return DeviceModel(version, sim::keyModeSupportedBy(version), config, config);
}

DeviceModel uprightDevice() {
    const DeviceConfig config = sim::factoryConfig(0);
    return DeviceModel(version107, true, config, config);
}

} // namespace

TEST(DeviceModelTest, AnswersEveryQueryFromItsState) {
    DeviceModel device = inverseDevice(2);
    ASSERT_TRUE(device.setValue("dropnr", "12", 0));
    ASSERT_TRUE(device.setValue("interval", "40 7", 0));
    ASSERT_TRUE(device.setValue("leadtime", "3", 0));
    ASSERT_TRUE(device.setValue("timebase", "0.1", 0));
    ASSERT_TRUE(device.setValue("initsystem", "1", 0));
    ASSERT_TRUE(device.setValue("inittime", "45", 0));
    ASSERT_TRUE(device.setValue("keymode", "2", 0));
    ASSERT_TRUE(device.setValue("dropctr", "-7", 0));
    device.setError(21);

    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"?version", "Nolvane Dispenser Firmware 1.07,HW2"},
        {"?operatingmode", "1"},
        {"?dropmode", "2"},
        {"?intervalstate", "0"},
        {"?dropnr", "12"},
        {"?leadtime", "3"},
        {"?interval", "40 7"},
        {"?timebase", "0.100000"},
        {"?initsystem", "1"},
        {"?keymode", "2"},
        {"?inittime", "45"},
        {"?dropctr", "-7"},
        {"?status", "0"},
        {"?err", "21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(device.execute(c.command, 0), std::optional<std::string>(c.reply));
    }
}

TEST(DeviceModelTest, AppliesSettingsWithinTheirRangesAndIgnoresOthers) {
    using Field = std::int32_t DeviceConfig::*;
    const struct {
        const char* command;
        Field field;
        std::int32_t expected; // factory value when the command is ignored
    } cases[] = {
        {"!dropnr 6000", &DeviceConfig::dropNr, 6000},
        {"!dropnr 1", &DeviceConfig::dropNr, 1},
        {"!dropnr 0", &DeviceConfig::dropNr, 10},
        {"!dropnr 6001", &DeviceConfig::dropNr, 10},
        {"!dropnr -1", &DeviceConfig::dropNr, 10},
        {"!dropnr 99999999999", &DeviceConfig::dropNr, 10},
        {"!leadtime 0", &DeviceConfig::leadTime, 0},
        {"!leadtime 600", &DeviceConfig::leadTime, 600},
        {"!leadtime 601", &DeviceConfig::leadTime, 2},
        {"!interval 6000 6000", &DeviceConfig::interval, 6000},
        {"!interval 6001 5", &DeviceConfig::interval, 20},
        {"!interval 30 0", &DeviceConfig::interval, 20},
        {"!initsystem 1", &DeviceConfig::initSystem, 1},
        {"!initsystem 2", &DeviceConfig::initSystem, 0},
        {"!keymode 3", &DeviceConfig::keyMode, 3},
        {"!keymode 4", &DeviceConfig::keyMode, 1},
        {"!dropmode 2", &DeviceConfig::dropMode, 2},
        {"!dropmode 0", &DeviceConfig::dropMode, 1}, // does not fit the inverse type
        {"!dropmode 3", &DeviceConfig::dropMode, 1},
        {"!operatingmode 0", &DeviceConfig::dropMode, 0}, // upright takes drop mode 0
        {"!operatingmode 2", &DeviceConfig::operatingMode, 1},
        {"!inittime 5", &DeviceConfig::initTime, 30}, // read-only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        DeviceModel device = inverseDevice();
        EXPECT_EQ(device.execute(c.command, 0), std::nullopt);
        EXPECT_EQ(device.state(0).*c.field, c.expected);
    }

    const struct {
        const char* command;
        double expected;
    } timeBases[] = {
        {"!timebase 0.100000", 0.1}, {"!timebase 1.000000", 1.0}, {"!timebase 0.000000", 1.0},
        {"!timebase 0.5", 1.0},      {"!timebase nan", 1.0},      {"!timebase 0,100000", 1.0},
    };
    for (const auto& c : timeBases) {
        SCOPED_TRACE(c.command);
        DeviceModel device = inverseDevice();
        device.execute(c.command, 0);
        EXPECT_EQ(device.state(0).timeBase, c.expected);
    }
}

TEST(DeviceModelTest, IgnoresUnknownAndMalformedCommands) {
    const char* commands[] = {
        "",
        "?",
        "!",
        "?nothing",
        "!nothing 1",
        "?dropnr 5",
        "!dropnr",
        "!dropnr 5 6",
        "!dropnr x",
        "!dropnr 5x",
        "dropnr",
        "!DROPNR 5",
        "?VERSION",
        "!save now",
        "!dropctr 1",
        "!interval 30",
        "!firmwaredefaults 0",
        "!drop 0",
        "!drop -3",
        "!intervalstate 2",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        DeviceModel device = inverseDevice();
        device.setValue("dropctr", "9", 0);
        const sim::State before = device.state(0);
        EXPECT_EQ(device.execute(command, 0), std::nullopt);
        const sim::State after = device.state(1);
        EXPECT_EQ(static_cast<const DeviceConfig&>(after),
                  static_cast<const DeviceConfig&>(before));
        EXPECT_EQ(after.saved, before.saved);
        EXPECT_EQ(after.counter, 9);
        EXPECT_EQ(after.status, 0);
    }
}

TEST(DeviceModelTest, TakesLineFeedsAndSpacesAsSeparators) {
    DeviceModel device = inverseDevice();
    EXPECT_EQ(device.execute("\n?dropnr", 0), std::optional<std::string>("10"));
    device.execute("!interval  30\t4 ", 0);
    EXPECT_EQ(device.execute("?interval", 0), std::optional<std::string>("30 4"));
}

// In interval mode the device keeps its interval longer than lead time plus
// dispensing time; a setting that would break this is ignored, so the order
// in which lead time and interval are sent matters.
TEST(DeviceModelTest, IntervalModeGuardsTheIntervalAgainstLeadAndDispensingTime) {
    const struct {
        std::vector<std::string> commands;
        std::int32_t interval, dispense, lead; // factory: 20, 5, 2
    } cases[] = {
        {{"!leadtime 14"}, 20, 5, 14},
        {{"!leadtime 15"}, 20, 5, 2},
        {{"!interval 8 5"}, 8, 5, 2},
        {{"!interval 7 5"}, 20, 5, 2},
        {{"!interval 20 18"}, 20, 5, 2},
        // Growing: the lead time first does not fit the old interval.
        {{"!leadtime 40", "!interval 100 50"}, 100, 50, 2},
        {{"!interval 100 50", "!leadtime 40"}, 100, 50, 40},
        // Shrinking: the interval first does not fit the old lead time.
        {{"!interval 6 4", "!leadtime 1"}, 20, 5, 1},
        {{"!leadtime 1", "!interval 6 4"}, 6, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.commands));
        DeviceModel device = inverseDevice(2);
        for (const std::string& command : c.commands) {
            device.execute(command, 0);
        }
        const sim::State state = device.state(0);
        EXPECT_EQ(state.interval, c.interval);
        EXPECT_EQ(state.intervalDispense, c.dispense);
        EXPECT_EQ(state.leadTime, c.lead);
    }

    // Outside interval mode the lead time serves the manual run alone.
    DeviceModel manual = inverseDevice(1);
    manual.execute("!leadtime 600", 0);
    EXPECT_EQ(manual.state(0).leadTime, 600);
}

TEST(DeviceModelTest, CountsDropsAtFivePerSecondInDropMode) {
    DeviceModel device = uprightDevice();
    EXPECT_EQ(device.execute("!drop 3", 10.0), std::nullopt);
    const struct {
        double at;
        std::int32_t counter;
        int status;
    } moments[] = {{10.1, 0, 1}, {10.3, 1, 1}, {10.5, 2, 1}, {10.7, 3, 0}, {20.0, 3, 0}};
    for (const auto& m : moments) {
        SCOPED_TRACE(m.at);
        EXPECT_EQ(device.execute("?dropctr", m.at), std::optional(std::to_string(m.counter)));
        EXPECT_EQ(device.execute("?status", m.at), std::optional(std::to_string(m.status)));
    }
}

TEST(DeviceModelTest, ManualRunWaitsOutItsLeadTimeWhileReportingDispensing) {
    const struct {
        const char* timeBase;
        double unit;
    } timeBases[] = {{"1.000000", 1.0}, {"0.100000", 0.1}};
    for (const auto& tb : timeBases) {
        SCOPED_TRACE(tb.timeBase);
        DeviceModel device = inverseDevice(1);
        device.execute(std::string("!timebase ") + tb.timeBase, 0);
        device.execute("!leadtime 2", 0);
        device.execute("!drop 3", 0);
        const struct {
            double units;
            std::int32_t counter;
            int status;
        } moments[] = {{0.5, 0, 1}, {1.5, 0, 1}, {2.5, 0, 1},
                       {3.5, 1, 1}, {4.5, 2, 1}, {5.5, 3, 0}};
        for (const auto& m : moments) {
            SCOPED_TRACE(m.units);
            const sim::State state = device.state(m.units * tb.unit);
            EXPECT_EQ(state.counter, m.counter);
            EXPECT_EQ(state.status, m.status);
        }
    }
}

TEST(DeviceModelTest, StopAndZeroingActOnARunningDispense) {
    DeviceModel device = uprightDevice();
    device.execute("!dropctr 0", 0);
    device.execute("!drop 10", 0);
    EXPECT_EQ(device.state(0.5).counter, 2);
    device.execute("!dropctr 0", 0.5);
    EXPECT_EQ(device.state(0.5).counter, 0);
    EXPECT_EQ(device.state(0.9).counter, 2); // counts on from zero
    EXPECT_EQ(device.state(0.9).status, 1);
    device.execute("!stop", 0.9);
    const sim::State stopped = device.state(5.0);
    EXPECT_EQ(stopped.counter, 2);
    EXPECT_EQ(stopped.status, 0);

    // A second start while one runs is ignored rather than restarting it.
    device.execute("!drop 2", 10.0);
    device.execute("!drop 50", 10.3);
    EXPECT_EQ(device.state(20.0).counter, 4);
}

TEST(DeviceModelTest, IntervalRunRepeatsLeadDispensingAndIdlingUntilStopped) {
    DeviceModel device = inverseDevice(2);
    device.execute("!interval 10 3", 0); // lead 2, dispense 3, idle 5
    device.execute("!dropctr 0", 0);
    device.execute("!intervalstate 1", 0);
    const struct {
        double at;
        std::int32_t counter;
        int status;
    } moments[] = {
        {1.5, 0, 1}, {3.5, 1, 1},  {4.5, 2, 1},  {5.5, 3, 0},
        {9.5, 3, 0}, {11.5, 3, 1}, {14.5, 5, 1}, {15.5, 6, 0},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.at);
        const sim::State state = device.state(m.at);
        EXPECT_EQ(state.counter, m.counter);
        EXPECT_EQ(state.status, m.status);
        EXPECT_TRUE(state.intervalRunning);
        EXPECT_EQ(device.execute("?intervalstate", m.at), std::optional<std::string>("1"));
    }
    device.execute("!intervalstate 0", 16.0);
    EXPECT_EQ(device.execute("?intervalstate", 16.0), std::optional<std::string>("0"));
    const sim::State stopped = device.state(100.0);
    EXPECT_EQ(stopped.counter, 6);
    EXPECT_EQ(stopped.status, 0);
}

TEST(DeviceModelTest, RefusesRunsThatDoNotFitItsModeOrSettings) {
    DeviceModel manual = inverseDevice(1);
    manual.execute("!intervalstate 1", 0);
    EXPECT_FALSE(manual.state(1).intervalRunning);

    DeviceModel interval = inverseDevice(2);
    interval.execute("!drop 5", 0);
    EXPECT_EQ(interval.state(1).status, 0);
    // An interval no longer than lead plus dispensing time, set at the device.
    interval.setValue("interval", "5 3", 0);
    interval.execute("!intervalstate 1", 0);
    EXPECT_FALSE(interval.state(1).intervalRunning);

    // A time base that is no duration at all stops nothing and hangs nothing.
    for (const char* timeBase : {"nan", "0", "-1", "inf"}) {
        SCOPED_TRACE(timeBase);
        DeviceModel device = inverseDevice(1);
        device.setValue("timebase", timeBase, 0);
        device.execute("!drop 5", 0);
        EXPECT_EQ(device.state(1).status, 0);
    }
    DeviceModel tiny = inverseDevice(1);
    tiny.setValue("timebase", "1e-300", 0);
    tiny.execute("!drop 5", 0);
    EXPECT_EQ(tiny.state(1).counter, 5);
}

TEST(DeviceModelTest, ModeChangeEndsTheRunGoingOn) {
    DeviceModel device = inverseDevice(2);
    device.execute("!intervalstate 1", 0);
    ASSERT_TRUE(device.state(1).intervalRunning);
    device.execute("!dropmode 1", 1);
    EXPECT_FALSE(device.state(1).intervalRunning);

    device.execute("!drop 5", 2);
    ASSERT_EQ(device.state(2).status, 1);
    device.execute("!operatingmode 0", 2);
    EXPECT_EQ(device.state(2).status, 0);
    EXPECT_EQ(device.state(2).dropMode, 0);
}

TEST(DeviceModelTest, SavesAndRestoresFactoryValuesKeepingTheDeviceType) {
    for (const std::int32_t type : {0, 1}) {
        SCOPED_TRACE(type);
        DeviceConfig config = sim::factoryConfig(type);
        DeviceModel device(version107, true, config, config);
        std::vector<DeviceConfig> stored;
        device.setSaveHandler([&stored](const DeviceConfig& saved) { stored.push_back(saved); });

        device.execute("!dropnr 77", 0);
        device.execute("!initsystem 1", 0);
        EXPECT_EQ(device.state(0).saved.dropNr, 10);
        EXPECT_EQ(device.execute("!save", 0), std::optional<std::string>("OK"));
        EXPECT_EQ(device.state(0).saved.dropNr, 77);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored.back().dropNr, 77);

        device.execute("!dropnr 5", 0);
        EXPECT_EQ(device.execute("!firmwaredefaults 1", 0), std::nullopt);
        const sim::State reset = device.state(0);
        EXPECT_EQ(static_cast<const DeviceConfig&>(reset), sim::factoryConfig(type));
        EXPECT_EQ(reset.saved, sim::factoryConfig(type));
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored.back(), sim::factoryConfig(type));
    }
    const DeviceConfig upright = sim::factoryConfig(0);
    EXPECT_EQ(upright.operatingMode, 0);
    EXPECT_EQ(upright.dropMode, 0);
    const DeviceConfig inverse = sim::factoryConfig(1);
    EXPECT_EQ(inverse.dropMode, 1);
    EXPECT_TRUE(inverse.interval > inverse.leadTime + inverse.intervalDispense);
}

TEST(DeviceModelTest, KeyModeExistsOnlyInFirmwareNewerThan106) {
    const struct {
        const char* version;
        double number;
        bool keyMode;
    } cases[] = {
        {"Nolvane Dispenser Firmware 1.06", 1.06, false},
        {"Nolvane Dispenser Firmware 1.06,HW1", 1.06, false},
        {"Nolvane Dispenser Firmware 1.061,HW1", 1.061, true},
        {"Nolvane Dispenser Firmware 1.07,HW2", 1.07, true},
        {"Nolvane Dispenser Firmware 1.07.3", 1.07, true},
        {"Nolvane Firmware 1.07", 0.0, false},
        {"Nolvane Dispenser Firmware v1.07", 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_DOUBLE_EQ(sim::firmwareVersionOf(c.version), c.number);
        DeviceModel device = inverseDevice(1, c.version);
        device.execute("!keymode 3", 0);
        if (c.keyMode) {
            EXPECT_EQ(device.execute("?keymode", 0), std::optional<std::string>("3"));
        } else {
            EXPECT_EQ(device.execute("?keymode", 0), std::nullopt);
            EXPECT_EQ(device.state(0).keyMode, 1);
        }
    }
}

TEST(DeviceModelTest, TheKeyStartsAndEndsRunsAsTheModeSays) {
    DeviceModel upright = uprightDevice();
    EXPECT_TRUE(upright.pressKey(0));
    EXPECT_EQ(upright.state(0.5).status, 1);
    EXPECT_TRUE(upright.pressKey(0.5));
    EXPECT_EQ(upright.state(0.5).status, 0);
    EXPECT_TRUE(upright.pressKey(1.0));
    EXPECT_EQ(upright.state(10.0).counter, 2 + 10); // the factory drop number

    DeviceModel interval = inverseDevice(2);
    EXPECT_TRUE(interval.pressKey(0));
    EXPECT_EQ(interval.execute("?intervalstate", 1), std::optional<std::string>("1"));
    EXPECT_TRUE(interval.pressKey(1));
    EXPECT_EQ(interval.execute("?intervalstate", 1), std::optional<std::string>("0"));
}

TEST(DeviceModelTest, ValuesSetAtTheDeviceReachTheRepliesUnchecked) {
    DeviceModel device = inverseDevice();
    const struct {
        const char* keyword;
        const char* value;
        const char* query;
        const char* reply;
    } cases[] = {
        {"timebase", "nan", "?timebase", "nan"}, {"timebase", "-0.5", "?timebase", "-0.500000"},
        {"dropnr", "-5", "?dropnr", "-5"},       {"dropnr", "2147483647", "?dropnr", "2147483647"},
        {"dropmode", "7", "?dropmode", "7"},     {"err", "-1", "?err", "-1"},
        {"interval", "3 9", "?interval", "3 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword + std::string(" ") + c.value);
        EXPECT_TRUE(device.setValue(c.keyword, c.value, 0));
        EXPECT_EQ(device.execute(c.query, 0), std::optional<std::string>(c.reply));
    }
    ASSERT_TRUE(device.setValue("timebase", "1e308", 0));
    const auto huge = device.execute("?timebase", 0);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->size(), 309u + 7u);

    EXPECT_FALSE(device.setValue("nothing", "1", 0));
    EXPECT_FALSE(device.setValue("dropnr", "ten", 0));
    EXPECT_FALSE(device.setValue("dropnr", "4294967296", 0));
    EXPECT_FALSE(device.setValue("interval", "30", 0));
}

// An ignored setting or action changes nothing and answers as before, until
// the device obeys it again; the other commands are carried out meanwhile.
TEST(DeviceModelTest, IgnoredCommandsChangeNothingUntilObeyedAgain) {
    DeviceModel device = inverseDevice();
    device.ignore("!leadtime");
    device.ignore("!firmwaredefaults");
    device.ignore("!save");
    device.execute("!leadtime 7", 0);
    device.execute("!dropnr 33", 0);
    EXPECT_EQ(device.execute("!save", 0), std::optional<std::string>("OK"));
    device.execute("!firmwaredefaults 1", 0);
    const sim::State ignoring = device.state(0);
    EXPECT_EQ(ignoring.leadTime, sim::factoryConfig(1).leadTime);
    EXPECT_EQ(ignoring.dropNr, 33);
    EXPECT_EQ(ignoring.saved, sim::factoryConfig(1));

    device.obey("!leadtime");
    device.obey("!firmwaredefaults");
    device.execute("!leadtime 7", 0);
    EXPECT_EQ(device.state(0).leadTime, 7);
    device.execute("!firmwaredefaults 1", 0);
    EXPECT_EQ(static_cast<const DeviceConfig&>(device.state(0)), sim::factoryConfig(1));
}

TEST(DeviceModelTest, ReplacedRepliesStillCarryOutTheCommand) {
    DeviceModel device = inverseDevice();
    device.setReply("?dropnr", "7 s");
    device.setReply("!save", std::nullopt);
    EXPECT_EQ(device.execute("?dropnr", 0), std::optional<std::string>("7 s"));
    device.execute("!dropnr 33", 0);
    EXPECT_EQ(device.execute("!save", 0), std::nullopt);
    EXPECT_EQ(device.state(0).saved.dropNr, 33);

    device.restoreReply("?dropnr");
    device.restoreReply("!save");
    EXPECT_EQ(device.execute("?dropnr", 0), std::optional<std::string>("33"));
    EXPECT_EQ(device.execute("!save", 0), std::optional<std::string>("OK"));
}
