#include "history/HistoryRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <variant>

namespace {

DeviceSettings intervalSettings() {
    DeviceSettings settings;
    settings.operatingMode = OperatingMode::Inverse;
    settings.dropMode = DropMode::Interval;
    settings.dropNr = 5;
    settings.leadTime = 3;
    settings.intervalDispense = 20;
    settings.interval = 40;
    settings.timeBase = 0.1;
    settings.initSystem = 1;
    settings.initTime = 7;
    settings.keyMode = KeyMode::FunctionOffLedOn;
    return settings;
}

HistoryRecord sampleRecord() {
    HistoryRecord record = newHistoryRecord(QStringLiteral("nolvane-cli"), HistoryAction::Apply);
    record.port = QStringLiteral("COM9");
    record.target = QStringLiteral("/dev/ttyUSB0");
    record.firmware = QStringLiteral("Nolvane Dispenser Firmware 1.07,HW2 \"quoted\"\n");
    record.before = intervalSettings();
    DeviceSettings after = intervalSettings();
    after.dropNr = 44;
    record.after = after;
    record.planned = 12;
    record.sent = 12;
    record.saved = true;
    record.result = HistoryResult::Done;
    record.prev = QString(64, QLatin1Char('a'));
    return record;
}

// The line of a sample record with one key's value replaced by raw JSON
// text, or the key removed when the text is empty.
QByteArray withValue(const char* key, const QByteArray& json) {
    QJsonObject object = QJsonDocument::fromJson(historyRecordLine(sampleRecord())).object();
    if (json.isEmpty()) {
        object.remove(QLatin1String(key));
    } else {
        object.insert(QLatin1String(key), QJsonDocument::fromJson("[" + json + "]").array().at(0));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(HistoryRecordTest, ALineReadsBackAsTheRecordItWasWrittenFrom) {
    const HistoryRecord record = sampleRecord();
    const QByteArray line = historyRecordLine(record);
    EXPECT_FALSE(line.contains('\n'));
    EXPECT_TRUE(line.startsWith("{\"id\":\"" + record.id.toLatin1() + "\",\"time\":"));
    const auto parsed = parseHistoryRecord(line);
    ASSERT_TRUE(std::holds_alternative<HistoryRecord>(parsed))
        << std::get<QString>(parsed).toStdString();
    const HistoryRecord& read = std::get<HistoryRecord>(parsed);
    EXPECT_EQ(read.id, record.id);
    EXPECT_EQ(read.time, record.time);
    EXPECT_EQ(read.user, record.user);
    EXPECT_EQ(read.uid, record.uid);
    EXPECT_EQ(read.host, record.host);
    EXPECT_EQ(read.firmware, record.firmware);
    EXPECT_EQ(read.action, HistoryAction::Apply);
    EXPECT_EQ(read.result, HistoryResult::Done);
    EXPECT_EQ(read.before, record.before);
    EXPECT_EQ(read.after, record.after);
    EXPECT_EQ(read.sent, 12);
    EXPECT_TRUE(read.saved);
    EXPECT_EQ(read.prev, record.prev);
    // The settings are a configuration document's, keys and numbers alike.
    EXPECT_TRUE(line.contains("\"before\":{\"operatingMode\":1,\"dropMode\":2,\"dropNr\":5,"));
    EXPECT_TRUE(line.contains("\"timeBase\":0.1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(record.id).hasMatch());
    EXPECT_NE(record.id, newHistoryRecord(QString(), HistoryAction::Save).id);
}

TEST(HistoryRecordTest, NullSettingsAndEveryActionAndResultReadBack) {
    for (int action = 0; action <= static_cast<int>(HistoryAction::FactoryReset); ++action) {
        HistoryRecord record = sampleRecord();
        record.action = static_cast<HistoryAction>(action);
        record.before.reset();
        record.after.reset();
        record.result = static_cast<HistoryResult>(action % 5);
        const auto parsed = parseHistoryRecord(historyRecordLine(record));
        ASSERT_TRUE(std::holds_alternative<HistoryRecord>(parsed)) << action;
        EXPECT_EQ(std::get<HistoryRecord>(parsed).action, record.action);
        EXPECT_EQ(std::get<HistoryRecord>(parsed).result, record.result);
        EXPECT_FALSE(std::get<HistoryRecord>(parsed).before.has_value());
    }
}

// Lines that are JSON, even objects, but no record: each refused with the
// key at fault.
TEST(HistoryRecordTest, RefusesLinesWhoseFieldsAreNotARecords) {
    const QByteArray good = historyRecordLine(sampleRecord());
    const struct {
        const char* what;
        QByteArray line;
        const char* reason;
    } cases[] = {
        {"garbage", "\x01\x02garbage", "not JSON"},
        {"an array", "[1,2]", "not a JSON object"},
        {"an unknown action", withValue("action", "\"reboot\""), "action: unknown action"},
        {"an unknown result", withValue("result", "\"fine\""), "result: unknown result"},
        {"a configuration out of range",
         withValue("before", "{\"operatingMode\":0,\"dropMode\":0,"
                             "\"dropNr\":0,\"initSystem\":0}"),
         "before.dropNr: must be from 1 to 6000"},
        {"an unknown settings key",
         withValue("after", "{\"operatingMode\":0,\"dropMode\":0,"
                            "\"dropNr\":3,\"initSystem\":0,\"x\":1}"),
         "after.x: unknown key"},
        {"settings that are no object", withValue("before", "[1]"), "before: must be an object"},
        {"a missing key", withValue("prev", ""), "prev: missing"},
        {"an unknown key", withValue("comment", "\"hi\""), "comment: unknown key"},
        {"a key given twice", good.chopped(1) + ",\"user\":\"mallory\"}", "user: given twice"},
        {"more sent than planned", withValue("sent", "13"), "sent: must be a whole number"},
        {"a negative count", withValue("planned", "-1"), "planned: must be a whole number"},
        {"a fraction of a uid", withValue("uid", "1.5"), "uid: must be a whole number"},
        {"a local time", withValue("time", "\"2026-12-17T20:37:08.123+01:00\""), "time:"},
        {"an impossible date", withValue("time", "\"2026-02-30T20:37:08.123Z\""), "time:"},
        {"a short id", withValue("id", "\"abc\""), "id: must be 12"},
        {"a hash in capitals", withValue("prev", '"' + QByteArray(64, 'A') + '"'),
         "prev: must be 64"},
        {"a number for a string", withValue("user", "7"), "user: must be a string"},
        {"saved as text", withValue("saved", "\"yes\""), "saved: must be true or false"},
        {"an overlong line", QByteArray(kMaxHistoryLineBytes + 1, ' '), "longer than"},
    };
    for (const auto& testCase : cases) {
        const auto parsed = parseHistoryRecord(testCase.line);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << testCase.what;
        EXPECT_TRUE(std::get<QString>(parsed).contains(QLatin1String(testCase.reason)))
            << testCase.what << ": " << std::get<QString>(parsed).toStdString();
    }
}
