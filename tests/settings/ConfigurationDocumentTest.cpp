#include "settings/ConfigurationDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <vector>

void PrintTo(const DeviceSettings& s, std::ostream* out) {
    *out << "{dropNr " << s.dropNr << ", dropMode " << deviceNumber(s.dropMode) << ", interval "
         << s.interval << ", intervalDispense " << s.intervalDispense << ", leadTime " << s.leadTime
         << ", operatingMode " << deviceNumber(s.operatingMode) << ", initSystem " << s.initSystem
         << ", initTime " << s.initTime << ", keyMode " << deviceNumber(s.keyMode) << ", timeBase "
         << s.timeBase << "}";
}

namespace {

QByteArray document(const QByteArray& settings) {
    return R"({"format": "nolvane-configuration", "formatVersion": 1, "settings": {)" + settings +
           "}}";
}

// Settings objects of each drop mode, to which a case adds the keys it is about.
QByteArray upright(const char* rest) {
    return document(QByteArray(R"("operatingMode": 0, "dropMode": 0, "initSystem": 1, )") + rest);
}
QByteArray manual(const char* rest) {
    return document(
        QByteArray(R"("operatingMode": 1, "dropMode": 1, "initSystem": 0, "timeBase": 0.1, )") +
        rest);
}
QByteArray interval(const char* rest) {
    return document(
        QByteArray(R"("operatingMode": 1, "dropMode": 2, "initSystem": 0, "timeBase": 1.0, )") +
        rest);
}

ConfigurationDocument parsed(const QByteArray& json) {
    auto result = parseConfigurationDocument(json);
    if (const DocumentError* error = std::get_if<DocumentError>(&result)) {
        ADD_FAILURE() << "refused: " << error->field.toStdString() << ": "
                      << error->reason.toStdString();
        return {};
    }
    return std::get<ConfigurationDocument>(result);
}

DeviceSettings record(uint32_t dropNr, int32_t dropMode, uint32_t interval,
                      uint32_t intervalDispense, uint32_t leadTime, int32_t operatingMode,
                      int32_t initSystem, int32_t initTime, int32_t keyMode, double timeBase) {
    return DeviceSettings{dropNr,           DropMode{dropMode}, interval,
                          intervalDispense, leadTime,           OperatingMode{operatingMode},
                          initSystem,       initTime,           KeyMode{keyMode},
                          timeBase};
}

QStringList entries(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The example document, written out exactly: the layout people will edit and
// compare.
TEST(ConfigurationDocumentTest, WritesTheDocumentLayout) {
    const DeviceInfo device{"COM9", "Nolvane Dispenser Firmware 1.07,HW2"};
    const DeviceSettings settings = record(10, 2, 20, 5, 2, 1, 0, 30, 1, 1.0);
    EXPECT_EQ(configurationDocumentJson(device, settings).toStdString(),
              R"({
  "format": "nolvane-configuration",
  "formatVersion": 1,
  "device": {
    "port": "COM9",
    "firmware": "Nolvane Dispenser Firmware 1.07,HW2"
  },
  "settings": {
    "operatingMode": 1,
    "dropMode": 2,
    "dropNr": 10,
    "leadTime": 2,
    "intervalDispense": 5,
    "idleTime": 13,
    "interval": 20,
    "timeBase": 1.0,
    "initSystem": 0,
    "initTime": 30,
    "keyMode": 1
  }
}
)");
    DeviceSettings tenth = settings;
    tenth.timeBase = 0.1;
    EXPECT_TRUE(configurationDocumentJson(device, tenth).contains("\"timeBase\": 0.1,\n"));
}

// Whatever a device's record holds, also in the fields its drop mode leaves
// unused, is written and reads back as the same record.
TEST(ConfigurationDocumentTest, WrittenDocumentReadsBackAsTheSameRecord) {
    const struct {
        const char* name;
        DeviceInfo device;
        DeviceSettings settings;
    } cases[] = {
        {"interval",
         {"COM9", "Nolvane Dispenser Firmware 1.07,HW2"},
         record(10, 2, 20, 5, 2, 1, 0, 30, 1, 1.0)},
        {"manual, tenth seconds",
         {"COM1", "Nolvane 1.06"},
         record(6000, 1, 0, 0, 600, 1, 1, 0, 0, 0.1)},
        // Upright: the interval fields are unused and hold what an old
        // device left there, an idle time below zero included.
        {"upright with leftovers", {"", ""}, record(1, 0, 3, 4000, 601, 0, 1, -5, 3, 0.5)},
        {"texts to escape",
         {"COM\"1\\\n\t\x01", "Ger\u00e4t \U0001F600 \u2028"},
         record(5, 0, 0, 0, 0, 0, 0, 0, 0, 0.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        const QString path = directory.filePath("settings.json");

        EXPECT_EQ(writeConfigurationDocument(path, c.device, c.settings), std::nullopt);
        // Only the document is left: the temporary file became it.
        EXPECT_EQ(entries(directory.path()), QStringList{"settings.json"});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        EXPECT_EQ(written, configurationDocumentJson(c.device, c.settings));

        const ConfigurationDocument back = parsed(written);
        EXPECT_EQ(back.settings, c.settings);
        EXPECT_EQ(back.device.port, c.device.port);
        EXPECT_EQ(back.device.firmware, c.device.firmware);
        for (const SettingsKey key : kSettingsKeys) {
            EXPECT_TRUE(back.has(key)) << settingsKeyName(key).toStdString();
        }
    }
}

TEST(ConfigurationDocumentTest, UnwritablePathGivesAnErrorAndNoFile) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    ASSERT_TRUE(QDir(directory.path()).mkdir("taken"));
    const DeviceSettings settings = record(10, 0, 0, 0, 0, 0, 0, 0, 0, 1.0);
    const QString paths[] = {
        directory.filePath("missing/settings.json"),
        directory.filePath("taken"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<QString> error = writeConfigurationDocument(path, {}, settings);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->startsWith("cannot write " + path + ": ")) << error->toStdString();
        EXPECT_GT(error->size(), ("cannot write " + path + ": ").size());
        EXPECT_EQ(entries(directory.path()), QStringList{"taken"});
        EXPECT_TRUE(entries(directory.filePath("taken")).isEmpty());
    }
}

// A write that fails halfway (here: the file size limit) leaves the earlier
// document whole and no temporary file beside it.
TEST(ConfigurationDocumentTest, FailedWriteKeepsTheEarlierFile) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath("settings.json");
    const DeviceSettings settings = record(10, 0, 0, 0, 0, 0, 0, 0, 0, 1.0);
    const QByteArray earlier = "earlier";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(earlier), earlier.size());
    }

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{64, limit.rlim_max};
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<QString> error = writeConfigurationDocument(path, {}, settings);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith("cannot write " + path + ": ")) << error->toStdString();
    EXPECT_EQ(entries(directory.path()), QStringList{"settings.json"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
}

TEST(ConfigurationDocumentTest, RefusesBadDocumentsNamingFieldAndReason) {
    const struct {
        const char* name;
        QByteArray json;
        const char* field;
        const char* reason;
        int line;
        int column;
    } cases[] = {
        // Syntax errors give a position; columns count characters.
        {"missing comma", "{\n  \"format\": \"nolvane-configuration\"\n  \"formatVersion\": 1\n}",
         "", "syntax error: ',' or '}' expected", 3, 4},
        {"bare word after a multi-byte character", "{\"device\": {\"port\": \"\u00c4\u00c4\", x}}",
         "", "syntax error: ',' or '}' expected", 1, 28},
        {"comma before the brace", "{\"device\": {\"port\": \"x\",}}", "",
         "syntax error: a key must follow ','", 1, 26},
        {"unterminated string", "{\n\"format\": \"nolvane", "", "syntax error: unterminated string",
         2, 19},
        {"empty text", "", "", "syntax error: not a value", 1, 1},
        {"number beyond a double", upright(R"("dropNr": 1e400)"), "",
         "syntax error: invalid number, or too large or too small for a double", 1, 137},
        {"trailing text", document(R"("operatingMode": 0)") + " x", "",
         "syntax error: text after the end of the document", 1, 91},
        {"array at the top", "[1, 2]", "", "the document must be a JSON object", 0, 0},
        // Keys given twice, also when written differently.
        {"format twice",
         "{\"format\": \"nolvane-configuration\",\n \"format\": \"nolvane-configuration\"}",
         "format", "key given twice", 2, 2},
        {"dropNr twice in settings",
         upright("\"dropNr\": 10,\n  \"dropNr\": 11")
             .replace("\"dropNr\": 11", "\"dropN\\u0072\": 11"),
         "settings.dropNr", "key given twice", 2, 3},
        // Format and version.
        {"format missing", R"({"formatVersion": 1, "settings": {}})", "format", "missing", 0, 0},
        {"other format", R"({"format": "other", "formatVersion": 1})", "format",
         "must be \"nolvane-configuration\"", 0, 0},
        {"format not a string", R"({"format": 1, "formatVersion": 1})", "format",
         "must be \"nolvane-configuration\"", 0, 0},
        {"version missing", R"({"format": "nolvane-configuration", "settings": {}})",
         "formatVersion", "missing", 0, 0},
        {"version as text", R"({"format": "nolvane-configuration", "formatVersion": "1"})",
         "formatVersion", "must be a number", 0, 0},
        {"version not whole", R"({"format": "nolvane-configuration", "formatVersion": 1.5})",
         "formatVersion", "must be a whole number", 0, 0},
        {"newer version", R"({"format": "nolvane-configuration", "formatVersion": 2, "x": 0})",
         "formatVersion", "newer than 1, the newest version this program reads", 0, 0},
        {"version 0", R"({"format": "nolvane-configuration", "formatVersion": 0})", "formatVersion",
         "must be 1", 0, 0},
        // Unknown keys and wrong types.
        {"unknown key at the top",
         upright(R"("dropNr": 10)").replace("{\"format\"", "{\"comment\": \"\", \"format\""),
         "comment", "unknown key", 0, 0},
        {"unknown key in settings", upright(R"("dropnr": 10)"), "settings.dropnr", "unknown key", 0,
         0},
        {"unknown key in device",
         R"({"format": "nolvane-configuration", "formatVersion": 1, "device": {"serial": "1"}})",
         "device.serial", "unknown key", 0, 0},
        {"settings missing", R"({"format": "nolvane-configuration", "formatVersion": 1})",
         "settings", "missing", 0, 0},
        {"settings an array",
         R"({"format": "nolvane-configuration", "formatVersion": 1, "settings": []})", "settings",
         "must be an object", 0, 0},
        {"device a string",
         R"({"format": "nolvane-configuration", "formatVersion": 1, "device": "COM9"})", "device",
         "must be an object", 0, 0},
        {"port a number",
         R"({"format": "nolvane-configuration", "formatVersion": 1, "device": {"port": 9}})",
         "device.port", "must be a string", 0, 0},
        {"dropNr as text", upright(R"("dropNr": "10")"), "settings.dropNr", "must be a number", 0,
         0},
        {"dropNr null", upright(R"("dropNr": null)"), "settings.dropNr", "must be a number", 0, 0},
        {"timeBase true", manual(R"("dropNr": 5, "leadTime": 1)").replace("0.1", "true"),
         "settings.timeBase", "must be a number", 0, 0},
        // Range edges of the keys each drop mode uses.
        {"dropNr 0", upright(R"("dropNr": 0)"), "settings.dropNr", "must be from 1 to 6000", 0, 0},
        {"dropNr 6001", upright(R"("dropNr": 6001)"), "settings.dropNr", "must be from 1 to 6000",
         0, 0},
        {"dropNr negative", upright(R"("dropNr": -1)"), "settings.dropNr", "must be from 1 to 6000",
         0, 0},
        {"press duration 6001", manual(R"("dropNr": 6001, "leadTime": 1)"), "settings.dropNr",
         "must be from 1 to 6000", 0, 0},
        {"leadTime 601", manual(R"("dropNr": 5, "leadTime": 601)"), "settings.leadTime",
         "must be from 0 to 600", 0, 0},
        {"leadTime negative", interval(R"("leadTime": -1, "intervalDispense": 5, "idleTime": 13)"),
         "settings.leadTime", "must be from 0 to 600", 0, 0},
        {"intervalDispense 0", interval(R"("leadTime": 2, "intervalDispense": 0, "idleTime": 13)"),
         "settings.intervalDispense", "must be from 1 to 6000", 0, 0},
        {"intervalDispense 6001",
         interval(R"("leadTime": 2, "intervalDispense": 6001, "idleTime": 13)"),
         "settings.intervalDispense", "must be from 1 to 6000", 0, 0},
        {"idleTime 0", interval(R"("leadTime": 2, "intervalDispense": 5, "idleTime": 0)"),
         "settings.idleTime", "must be from 1 to 6000", 0, 0},
        {"idleTime 6001", interval(R"("leadTime": 2, "intervalDispense": 5, "idleTime": 6001)"),
         "settings.idleTime", "must be from 1 to 6000", 0, 0},
        {"interval 6001", interval(R"("leadTime": 2, "intervalDispense": 5, "interval": 6001)"),
         "settings.interval", "must be from 1 to 6000", 0, 0},
        {"idleTime makes the interval 6001",
         interval(R"("leadTime": 600, "intervalDispense": 5000, "idleTime": 401)"),
         "settings.idleTime",
         "makes the interval leadTime + intervalDispense + idleTime 6001; it must be from 1 to "
         "6000",
         0, 0},
        {"interval leaves no idle time",
         interval(R"("leadTime": 2, "intervalDispense": 5, "interval": 7)"), "settings.interval",
         "leaves an idleTime (interval - leadTime - intervalDispense) of 0; it must be from 1 to "
         "6000",
         0, 0},
        {"idleTime and interval disagree",
         interval(R"("leadTime": 2, "intervalDispense": 5, "idleTime": 13, "interval": 21)"),
         "settings.interval", "must equal leadTime + intervalDispense + idleTime (20)", 0, 0},
        // An unused key need only fit the record.
        {"unused interval negative", upright(R"("dropNr": 10, "interval": -1)"),
         "settings.interval", "must be from 0 to 4294967295", 0, 0},
        {"unused idleTime and interval disagree",
         upright(R"("dropNr": 10, "idleTime": 1, "interval": 0)"), "settings.interval",
         "must equal leadTime + intervalDispense + idleTime (1)", 0, 0},
        // The sum in the message is the true one, not wrapped to 32 bits.
        {"unused negative idleTime and interval disagree",
         upright(R"("dropNr": 10, "leadTime": 2, "idleTime": -5, "interval": 20)"),
         "settings.interval", "must equal leadTime + intervalDispense + idleTime (-3)", 0, 0},
        // Whole numbers and the time base.
        {"dropNr 2.5", upright(R"("dropNr": 2.5)"), "settings.dropNr", "must be a whole number", 0,
         0},
        {"unused leadTime 0.5", upright(R"("dropNr": 1, "leadTime": 0.5)"), "settings.leadTime",
         "must be a whole number", 0, 0},
        {"initTime 1.5", upright(R"("dropNr": 1, "initTime": 1.5)"), "settings.initTime",
         "must be a whole number", 0, 0},
        {"timeBase 0.5", manual(R"("dropNr": 5, "leadTime": 1)").replace("0.1", "0.5"),
         "settings.timeBase", "must be 1.0 or 0.1", 0, 0},
        {"timeBase a float's tenth",
         manual(R"("dropNr": 5, "leadTime": 1)").replace("0.1", "0.10000000149011612"),
         "settings.timeBase", "must be 1.0 or 0.1", 0, 0},
        // Codes, and the drop mode against the device type.
        {"operatingMode 2",
         upright(R"("dropNr": 1)").replace("\"operatingMode\": 0", "\"operatingMode\": 2"),
         "settings.operatingMode", "must be 0 (upright) or 1 (inverse)", 0, 0},
        {"operatingMode 0.5",
         upright(R"("dropNr": 1)").replace("\"operatingMode\": 0", "\"operatingMode\": 0.5"),
         "settings.operatingMode", "must be 0 (upright) or 1 (inverse)", 0, 0},
        {"dropMode 3",
         manual(R"("dropNr": 5, "leadTime": 1)").replace("\"dropMode\": 1", "\"dropMode\": 3"),
         "settings.dropMode", "must be 0 (drops), 1 (manual) or 2 (interval)", 0, 0},
        {"upright in interval mode",
         upright(R"("dropNr": 1)").replace("\"dropMode\": 0", "\"dropMode\": 2"),
         "settings.dropMode", "must be 0 for the upright device type", 0, 0},
        {"inverse in drops mode",
         manual(R"("dropNr": 5, "leadTime": 1)").replace("\"dropMode\": 1", "\"dropMode\": 0"),
         "settings.dropMode", "must be 1 or 2 for the inverse device type", 0, 0},
        {"initSystem 2",
         upright(R"("dropNr": 1)").replace("\"initSystem\": 1", "\"initSystem\": 2"),
         "settings.initSystem", "must be 0 (off) or 1 (on)", 0, 0},
        {"keyMode 4", upright(R"("dropNr": 1, "keyMode": 4)"), "settings.keyMode",
         "must be 0, 1, 2 or 3", 0, 0},
        {"keyMode -1", upright(R"("dropNr": 1, "keyMode": -1)"), "settings.keyMode",
         "must be 0, 1, 2 or 3", 0, 0},
        // Missing keys.
        {"dropMode missing", document(R"("operatingMode": 0, "initSystem": 0, "dropNr": 1)"),
         "settings.dropMode", "missing", 0, 0},
        {"initSystem missing", upright(R"("dropNr": 1)").replace("\"initSystem\": 1, ", ""),
         "settings.initSystem", "missing", 0, 0},
        {"dropNr missing for drops", upright(R"("keyMode": 0)"), "settings.dropNr",
         "missing: drop mode 0 uses it", 0, 0},
        {"leadTime missing for manual", manual(R"("dropNr": 5)"), "settings.leadTime",
         "missing: drop mode 1 uses it", 0, 0},
        {"timeBase missing for interval",
         interval(R"("leadTime": 2, "intervalDispense": 5, "idleTime": 13)")
             .replace("\"timeBase\": 1.0, ", ""),
         "settings.timeBase", "missing: drop mode 2 uses it", 0, 0},
        {"interval and idleTime missing", interval(R"("leadTime": 2, "intervalDispense": 5)"),
         "settings.interval", "missing: drop mode 2 uses interval, idleTime or both", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseConfigurationDocument(c.json);
        const DocumentError* error = std::get_if<DocumentError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->field.toStdString(), c.field);
        EXPECT_EQ(error->reason.toStdString(), c.reason);
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->column, c.column);
    }
}

TEST(ConfigurationDocumentTest, AcceptsEachWayToGiveTheSettings) {
    const struct {
        const char* name;
        QByteArray json;
        DeviceSettings settings;
        int32_t idleTime;
        std::vector<SettingsKey> missing;
    } cases[] = {
        {"interval alone",
         interval(R"("leadTime": 2, "intervalDispense": 5, "interval": 20)"),
         record(0, 2, 20, 5, 2, 1, 0, 0, 0, 1.0),
         13,
         {SettingsKey::DropNr, SettingsKey::IdleTime, SettingsKey::InitTime, SettingsKey::KeyMode}},
        {"idleTime alone",
         interval(R"("leadTime": 2, "intervalDispense": 5, "idleTime": 13)"),
         record(0, 2, 20, 5, 2, 1, 0, 0, 0, 1.0),
         13,
         {SettingsKey::DropNr, SettingsKey::Interval, SettingsKey::InitTime, SettingsKey::KeyMode}},
        {"both agreeing, largest interval",
         interval(
             R"("leadTime": 0, "intervalDispense": 5999, "idleTime": 1, "interval": 6000, "dropNr": 0, "initTime": 30, "keyMode": 3)"),
         record(0, 2, 6000, 5999, 0, 1, 0, 30, 3, 1.0),
         1,
         {}},
        {"interval edges",
         interval(R"("leadTime": 600, "intervalDispense": 1, "idleTime": 1)"),
         record(0, 2, 602, 1, 600, 1, 0, 0, 0, 1.0),
         1,
         {SettingsKey::DropNr, SettingsKey::Interval, SettingsKey::InitTime, SettingsKey::KeyMode}},
        {"manual without interval keys",
         manual(R"("dropNr": 6000, "leadTime": 0)"),
         record(6000, 1, 0, 0, 0, 1, 0, 0, 0, 0.1),
         0,
         {SettingsKey::IntervalDispense, SettingsKey::IdleTime, SettingsKey::Interval,
          SettingsKey::InitTime, SettingsKey::KeyMode}},
        {"upright with dropNr alone",
         upright(R"("dropNr": 1)"),
         record(1, 0, 0, 0, 0, 0, 1, 0, 0, 0.0),
         0,
         {SettingsKey::LeadTime, SettingsKey::IntervalDispense, SettingsKey::IdleTime,
          SettingsKey::Interval, SettingsKey::TimeBase, SettingsKey::InitTime,
          SettingsKey::KeyMode}},
        {"whole numbers in other forms",
         upright(R"("dropNr": 1e3, "keyMode": 2.0, "initTime": -0)"),
         record(1000, 0, 0, 0, 0, 0, 1, 0, 2, 0.0),
         0,
         {SettingsKey::LeadTime, SettingsKey::IntervalDispense, SettingsKey::IdleTime,
          SettingsKey::Interval, SettingsKey::TimeBase}},
        {"time bases written otherwise",
         manual(R"("dropNr": 5, "leadTime": 1)").replace("0.1", "0.10"),
         record(5, 1, 0, 0, 1, 1, 0, 0, 0, 0.1),
         -1,
         {SettingsKey::IntervalDispense, SettingsKey::IdleTime, SettingsKey::Interval,
          SettingsKey::InitTime, SettingsKey::KeyMode}},
        {"time base 1",
         interval(R"("leadTime": 2, "intervalDispense": 5, "idleTime": 13)").replace("1.0", "1"),
         record(0, 2, 20, 5, 2, 1, 0, 0, 0, 1.0),
         13,
         {SettingsKey::DropNr, SettingsKey::Interval, SettingsKey::InitTime, SettingsKey::KeyMode}},
        // Unused keys hold what the record can, so leftovers read back.
        {"unused leftovers",
         upright(
             R"("dropNr": 9, "leadTime": 601, "intervalDispense": 7, "idleTime": -608, "interval": 0, "timeBase": 0.5)"),
         record(9, 0, 0, 7, 601, 0, 1, 0, 0, 0.5),
         -608,
         {SettingsKey::InitTime, SettingsKey::KeyMode}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigurationDocument result = parsed(c.json);
        EXPECT_EQ(result.settings, c.settings);
        EXPECT_EQ(result.idleTime(), c.idleTime);
        for (const SettingsKey key : kSettingsKeys) {
            const bool expectedMissing =
                std::find(c.missing.begin(), c.missing.end(), key) != c.missing.end();
            EXPECT_EQ(result.has(key), !expectedMissing) << settingsKeyName(key).toStdString();
        }
    }
}

} // namespace
