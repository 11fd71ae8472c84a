#include "clisupport/CliProcess.h"
#include "support/SimulatedDevice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A watch that is started and left running, for a test that changes the
// device or the reader meanwhile.
struct RunningWatch {
    QProcess cli;

    void start(const QStringList& arguments) {
        cli.start(cliPath(), arguments);
        ASSERT_TRUE(cli.waitForStarted());
    }
    // Waits for the next line of standard output; empty when none came in time.
    QByteArray nextLine(int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!cli.canReadLine() && clock.elapsed() < timeoutMs) {
            cli.waitForReadyRead(100);
        }
        return cli.canReadLine() ? cli.readLine().trimmed() : QByteArray();
    }
    ~RunningWatch() {
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        }
    }
};

} // namespace

// The command line's reply rules hold for watch: an answer that is no valid
// value of its field is said as it came, never wrapped into a number, cut at
// its first odd character or shown as "idle".
TEST(WatchCommandTest, InvalidAnswersAreSaidNeverInvented) {
    const struct {
        const char* query;
        const char* reply;
        const char* key;
        const char* said;
    } cases[] = {
        {"?dropctr", "99999999999", "counter", "Counter invalid (\"99999999999\")"},
        {"?dropctr", "4294967297", "counter", "Counter invalid (\"4294967297\")"},
        {"?dropctr", "12abc", "counter", "Counter invalid (\"12abc\")"},
        {"?dropctr", "garbage", "counter", "Counter invalid (\"garbage\")"},
        {"?err", "99999999999", "error", "Error invalid (\"99999999999\")"},
        {"?status", "2", "status", "Status invalid (\"2\")"},
        {"?status", "7", "status", "Status invalid (\"7\")"},
        {"?dropmode", "9", "dropMode", "Drop mode invalid (\"9\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " answered " + c.reply);
        SimulatedDevice devices(inverse(1));
        ASSERT_TRUE(devices.isReady());
        devices.sim().setReply(c.query, c.reply);

        const CliRun text = runCli({"--port", "COM9", "watch", "--count", "1"});
        EXPECT_EQ(text.exitCode, 0) << describe(text);
        EXPECT_TRUE(text.out.contains(c.said)) << describe(text);
        EXPECT_FALSE(text.out.contains("1215752191")) << describe(text);
        if (std::string(c.key) == "status") {
            EXPECT_FALSE(text.out.contains("idle")) << describe(text);
        }

        const CliRun json = runCli({"--port", "COM9", "--json", "watch", "--count", "1"});
        EXPECT_EQ(json.exitCode, 0) << describe(json);
        const QJsonObject line = json.lineOf("COM9");
        EXPECT_FALSE(line.contains(QLatin1String(c.key))) << describe(json);
        EXPECT_EQ(line["invalid"].toObject()[QLatin1String(c.key)].toString(),
                  QLatin1String(c.reply))
            << describe(json);
    }
}

// The interval state belongs to interval mode: once the device has left it,
// the watch no longer shows the run it had.
TEST(WatchCommandTest, IntervalStateIsDroppedWhenTheDeviceLeavesIntervalMode) {
    SimulatedDevice devices(inverse(2));
    ASSERT_TRUE(devices.isReady());
    RunningWatch watch;
    watch.start({"--port", "COM9", "--json", "watch", "--count", "8"});
    const QJsonObject first = QJsonDocument::fromJson(watch.nextLine()).object();
    EXPECT_EQ(first["dropMode"].toInt(), 2);
    EXPECT_TRUE(first.contains("intervalState"));
    ASSERT_TRUE(devices.sim().setValue("dropmode", "1"));
    const QJsonObject after = QJsonDocument::fromJson(watch.nextLine()).object();
    EXPECT_EQ(after["dropMode"].toInt(), 1);
    EXPECT_FALSE(after.contains("intervalState"));
    EXPECT_TRUE(watch.cli.waitForFinished(10000));
}

namespace {

// Milliseconds between two times of day, the shorter way round midnight.
int apartMs(const QTime& a, const QTime& b) {
    const int apart = std::abs(a.msecsTo(b));
    return std::min(apart, 24 * 3600 * 1000 - apart);
}

} // namespace

// Each text line starts with the local time to the millisecond; each JSON
// line carries the moment in UTC, ISO 8601.
TEST(WatchCommandTest, LinesCarryTheirTime) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    // Five and a half hours east of UTC, so that local time cannot pass for UTC.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("XYZ-5:30"));
    const CliRun text = runCli({"--port", "COM9", "watch", "--count", "1"}, environment);
    const QTime expected = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 1800).time();
    ASSERT_EQ(text.exitCode, 0) << describe(text);
    const QRegularExpressionMatch stamp =
        QRegularExpression(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) COM9: "))
            .match(QString::fromUtf8(text.out));
    ASSERT_TRUE(stamp.hasMatch()) << describe(text);
    const QTime shown = QTime::fromString(stamp.captured(1), QStringLiteral("HH:mm:ss.zzz"));
    EXPECT_LT(apartMs(shown, expected), 10000) << describe(text);

    const CliRun json = runCli({"--port", "COM9", "--json", "watch", "--count", "1"}, environment);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    const QString time = json.lineOf("COM9")["time"].toString();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\dZ$"))
                    .match(time)
                    .hasMatch())
        << time.toStdString();
    EXPECT_LT(std::abs(QDateTime::fromString(time, Qt::ISODateWithMs).msecsTo(now)), 10000)
        << time.toStdString();
}

// `watch | head -1` on a device that does not change: the reader is gone after
// the first line, and the watch notices within a poll period instead of at a
// change that may never come, and lets the port go.
TEST(WatchCommandTest, ReaderThatWentAwayEndsTheWatchOnAnIdleDevice) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        QProcess cli;
        QProcess head;
        cli.setStandardOutputProcess(&head);
        head.start(QStringLiteral("head"), {QStringLiteral("-1")});
        QStringList arguments{"--port", "COM9", "watch"};
        if (json) {
            arguments.prepend(QStringLiteral("--json"));
        }
        cli.start(cliPath(), arguments);
        ASSERT_TRUE(cli.waitForStarted());
        ASSERT_TRUE(head.waitForFinished(10000));
        EXPECT_FALSE(head.readAllStandardOutput().isEmpty());
        QElapsedTimer clock;
        clock.start();
        const bool ended = cli.waitForFinished(5000);
        if (!ended) {
            cli.kill();
            cli.waitForFinished();
        }
        ASSERT_TRUE(ended) << "watch still running after its reader went away";
        std::printf("watch ended %lld ms after its reader\n",
                    static_cast<long long>(clock.elapsed()));
        EXPECT_EQ(cli.exitCode(), 1);
        EXPECT_TRUE(cli.readAllStandardError().contains("standard output not written"));
        // The port is free again.
        const CliRun show = runCli({"--port", "COM9", "show"});
        EXPECT_EQ(show.exitCode, 0) << describe(show);
    }
}
