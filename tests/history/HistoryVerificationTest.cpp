#include "history/HistoryVerification.h"
#include "history/HistoryAppend.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A refusal as text, so that a failed expectation shows it; empty for none.
std::string reasonOf(const std::optional<QString>& reason) {
    return reason.value_or(QString()).toStdString();
}

QList<QByteArray> threeRecords(const QString& path) {
    for (const HistoryAction action :
         {HistoryAction::Set, HistoryAction::Save, HistoryAction::Start}) {
        HistoryRecord record = newHistoryRecord(QStringLiteral("nolvane-cli"), action);
        record.port = QStringLiteral("COM1");
        EXPECT_EQ(reasonOf(appendHistoryRecord(HistoryLocation{false, path, false}, record)), "");
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();
    return lines;
}

} // namespace

// Each way of changing a history after the fact, and the first line that
// shows it.
TEST(HistoryVerificationTest, NamesTheFirstLineThatBreaksTheChain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    const QList<QByteArray> lines = threeRecords(path);
    ASSERT_EQ(lines.size(), 3);
    QByteArray edited = lines[1];
    edited.replace("\"save\"", "\"stop\"");
    ASSERT_NE(edited, lines[1]);
    QByteArray unknownAction = lines[1];
    unknownAction.replace("\"save\"", "\"reboot\"");
    QByteArray outOfRange = lines[1];
    outOfRange.replace("\"before\":null", "\"before\":{\"operatingMode\":0,\"dropMode\":0,"
                                          "\"dropNr\":0,\"initSystem\":0}");
    ASSERT_NE(outOfRange, lines[1]);
    const struct {
        const char* what;
        QList<QByteArray> lines;
        qint64 line;
        const char* reason;
    } cases[] = {
        {"a record edited", {lines[0], edited, lines[2]}, 3, "prev is not the hash of line 2"},
        {"a record removed", {lines[0], lines[2]}, 2, "prev is not the hash of line 1"},
        {"two records swapped",
         {lines[0], lines[2], lines[1]},
         2,
         "prev is not the hash of line 1"},
        {"the first record removed", {lines[1], lines[2]}, 1, "the empty string"},
        {"a line of garbage inserted",
         {lines[0], "garbage", lines[1], lines[2]},
         2,
         "no valid record: not JSON"},
        {"an empty line inserted", {lines[0], "", lines[1], lines[2]}, 2, "no valid record"},
        // Cut as a crash cuts a record, but the next record does not chain
        // to the cut line: not taken for a crash.
        {"a record cut short by hand",
         {lines[0], lines[1].left(100), lines[2]},
         2,
         "no valid record: not JSON"},
        {"a record of valid JSON with an unknown action",
         {lines[0], unknownAction, lines[2]},
         2,
         "no valid record: action: unknown action"},
        {"a record of valid JSON with a configuration out of range",
         {lines[0], outOfRange, lines[2]},
         2,
         "no valid record: before.dropNr: must be from 1 to 6000"},
    };
    for (const auto& testCase : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(testCase.lines.join('\n') + '\n');
        file.close();
        const HistoryVerification check = verifyHistory(path);
        EXPECT_EQ(check.outcome, HistoryVerification::Outcome::Broken) << testCase.what;
        EXPECT_EQ(check.line, testCase.line) << testCase.what;
        EXPECT_TRUE(check.reason.contains(QLatin1String(testCase.reason)))
            << testCase.what << ": " << check.reason.toStdString();
    }
    QFile::remove(path);
    EXPECT_EQ(verifyHistory(path).outcome, HistoryVerification::Outcome::Unreadable);
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(verifyHistory(path).outcome, HistoryVerification::Outcome::Intact);
}
