#include "sim/Simulator.h"
#include "support/PlainTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using sim::Fault;
using sim::Options;
using sim::Simulator;

namespace {

// A started simulator with a plain terminal open on its port.
class SimulatorTest : public testing::Test {
protected:
    void startDevice(Options options = {}) {
        device = std::make_unique<Simulator>(std::move(options));
        ASSERT_TRUE(device->start()) << device->errorText();
        ASSERT_TRUE(terminal.open(device->slavePath()));
    }

    // Polls a query until its reply is a number of at least `least`, for runs
    // that take a moment of (scaled) time; gives the last reply.
    std::optional<std::string> awaitAtLeast(const std::string& query, int least) {
        std::optional<std::string> reply;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            reply = terminal.query(query);
            if (reply && std::strtol(reply->c_str(), nullptr, 10) >= least) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return reply;
    }

    // Polls "?status" until the run has ended.
    std::optional<std::string> awaitIdle() {
        std::optional<std::string> reply;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && reply != "0") {
            reply = terminal.query("?status");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return reply;
    }

    QTemporaryDir directory;
    std::unique_ptr<Simulator> device;
    PlainTerminal terminal;
};

} // namespace

TEST_F(SimulatorTest, AnswersQueriesOverThePseudoTerminalAndIgnoresTheRest) {
    startDevice();
    // Unknown commands, lone carriage returns and settings bring no reply.
    ASSERT_TRUE(terminal.write("\r\r?nothing\r!dropnr 25\r\r!bogus 1\r\r"));
    EXPECT_EQ(terminal.query("?version"), "Nolvane Dispenser Firmware 1.07,HW2");
    EXPECT_EQ(terminal.query("?dropnr"), "25");
    EXPECT_EQ(terminal.query("?interval"), "20 5");
    EXPECT_EQ(terminal.query("?timebase"), "1.000000");
    EXPECT_EQ(terminal.query("!save"), "OK");
    // A terminal that ends its lines with CR LF still reaches the device.
    ASSERT_TRUE(terminal.write("?dropmode\r\n"));
    EXPECT_EQ(terminal.readLine(), "1");
    EXPECT_EQ(terminal.readUntilQuiet(50), "");
}

TEST_F(SimulatorTest, PassesBytesUnchangedToAProgramThatLeavesTheLineAsItIs) {
    // Not startDevice(): its terminal would make the line raw itself.
    Simulator simulator;
    ASSERT_TRUE(simulator.start());
    PlainTerminal unconfigured;
    ASSERT_TRUE(unconfigured.open(simulator.slavePath(), false));
    ASSERT_TRUE(unconfigured.write("\r?dropnr\r"));
    // No echo of the command, and the carriage return stays one.
    EXPECT_EQ(unconfigured.readBytes(3), "10\r");
    EXPECT_EQ(unconfigured.readUntilQuiet(50), "");
}

TEST_F(SimulatorTest, SurvivesTheToolClosingAndReopeningThePort) {
    startDevice();
    EXPECT_EQ(terminal.query("?dropnr"), "10");
    terminal.close();
    ASSERT_TRUE(terminal.open(device->slavePath()));
    EXPECT_EQ(terminal.query("?dropnr"), "10");
}

TEST_F(SimulatorTest, DropsWhatItSendsWhileNoProgramHasThePortOpen) {
    for (const int latencyMs : {0, 200}) {
        SCOPED_TRACE(latencyMs);
        Options options;
        options.latencyMs = latencyMs;
        startDevice(options);
        // The reply is either still due or already waiting in the terminal
        // when the port closes; the next program sees neither.
        ASSERT_TRUE(terminal.write("\r?version\r"));
        terminal.close();
        ASSERT_TRUE(device->waitForIdle());
        ASSERT_TRUE(terminal.open(device->slavePath()));
        EXPECT_EQ(terminal.query("?dropnr"), "10");
        EXPECT_EQ(device->commands(), (std::vector<std::string>{"?version", "?dropnr"}));
    }
}

TEST_F(SimulatorTest, RecordsTheExactBytesAndTheCommands) {
    const QString transcriptPath = directory.filePath("transcript.txt");
    Options options;
    options.transcriptPath = transcriptPath.toStdString();
    startDevice(options);
    const char raw[] = "\r?version\r\r!dropnr 5\r\r\r!x\"\\\x01\xC3\xA4\tq\r\rpartial";
    const std::string bytes(raw, sizeof raw - 1);
    ASSERT_TRUE(terminal.write(bytes));
    ASSERT_TRUE(device->waitForIdle());
    EXPECT_EQ(device->received(), bytes);
    EXPECT_EQ(device->commands(), (std::vector<std::string>{"?version", "!dropnr 5",
                                                            std::string("!x\"\\\x01\xC3\xA4\tq")}));
    device->stop();

    QFile file(transcriptPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> quoted;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            // "<seconds> <quoted command>[ unterminated]"
            const int space = line.indexOf(' ');
            bool isNumber = false;
            line.left(space).toDouble(&isNumber);
            EXPECT_TRUE(isNumber) << line.toStdString();
            quoted.push_back(line.mid(space + 1).toStdString());
        }
    }
    EXPECT_EQ(quoted, (std::vector<std::string>{"\"\"", "\"?version\"", "\"\"", "\"!dropnr 5\"",
                                                "\"\"", "\"\"", "\"!x\\\"\\\\\\x01\\xC3\\xA4\\tq\"",
                                                "\"\"", "\"partial\" unterminated"}));

    device->clearReceived();
    EXPECT_EQ(device->received(), "");
    EXPECT_TRUE(device->commands().empty());
}

TEST_F(SimulatorTest, WaitForIdleSeesEveryCommandCarriedOut) {
    startDevice();
    std::string burst;
    for (int value = 1; value <= 300; ++value) {
        burst += "\r!dropnr " + std::to_string(value) + "\r";
    }
    ASSERT_TRUE(terminal.write(burst));
    ASSERT_TRUE(device->waitForIdle());
    EXPECT_EQ(device->state().dropNr, 300);
    EXPECT_EQ(device->commands().size(), 300u);
}

TEST_F(SimulatorTest, DispensesInScaledTime) {
    Options options;
    options.speed = 50;
    startDevice(options);

    // Drop mode: five drops, then idle.
    ASSERT_TRUE(terminal.write("\r!operatingmode 0\r\r!dropctr 0\r\r!drop 5\r"));
    EXPECT_EQ(awaitIdle(), "0");
    EXPECT_EQ(terminal.query("?dropctr"), "5");

    // Manual mode: the lead time passes with the status already 1.
    ASSERT_TRUE(terminal.write("\r!operatingmode 1\r\r!leadtime 600\r\r!dropctr 0\r\r!drop 4\r"));
    EXPECT_EQ(terminal.query("?status"), "1");
    EXPECT_EQ(terminal.query("?dropctr"), "0");
    ASSERT_TRUE(terminal.write("\r!stop\r"));
    EXPECT_EQ(terminal.query("?status"), "0");
    ASSERT_TRUE(terminal.write("\r!leadtime 0\r\r!timebase 0.100000\r\r!drop 4\r"));
    EXPECT_EQ(awaitIdle(), "0");
    EXPECT_EQ(terminal.query("?dropctr"), "4");

    // Interval mode: cycles until stopped; the counter counts dispensed units.
    ASSERT_TRUE(terminal.write("\r!dropmode 2\r\r!interval 3 1\r\r!leadtime 1\r\r!dropctr 0\r"
                               "\r!intervalstate 1\r"));
    EXPECT_EQ(terminal.query("?intervalstate"), "1");
    const auto counted = awaitAtLeast("?dropctr", 3);
    ASSERT_TRUE(counted.has_value());
    EXPECT_GE(std::strtol(counted->c_str(), nullptr, 10), 3);
    ASSERT_TRUE(terminal.write("\r!intervalstate 0\r"));
    EXPECT_EQ(terminal.query("?intervalstate"), "0");
    ASSERT_TRUE(device->waitForIdle());
    EXPECT_FALSE(device->state().intervalRunning);
}

TEST_F(SimulatorTest, RuntimeControlActsAsTheDeviceItself) {
    Options options;
    options.error = 20;
    startDevice(options);
    EXPECT_EQ(terminal.query("?err"), "20");
    device->setError(21);
    EXPECT_EQ(terminal.query("?err"), "21");
    EXPECT_TRUE(device->setValue("dropmode", "2"));
    EXPECT_EQ(terminal.query("?dropmode"), "2");
    EXPECT_TRUE(device->pressKey());
    EXPECT_EQ(terminal.query("?intervalstate"), "1");
    EXPECT_TRUE(device->pressKey());
    EXPECT_EQ(terminal.query("?intervalstate"), "0");
    device->silence("?dropnr");
    device->setReply("?leadtime", "banana");
    EXPECT_EQ(terminal.query("?dropnr", 400), std::nullopt);
    EXPECT_EQ(terminal.query("?leadtime"), "banana");
}

TEST_F(SimulatorTest, KeepsTheSavedConfigurationInTheStateFileAcrossRestarts) {
    Options options;
    options.stateFile = directory.filePath("state").toStdString();
    startDevice(options);
    ASSERT_TRUE(terminal.write("\r!dropmode 2\r\r!dropnr 42\r\r!timebase 0.100000\r"));
    EXPECT_EQ(terminal.query("!save"), "OK");
    ASSERT_TRUE(terminal.write("\r!dropnr 43\r")); // working only, not saved
    ASSERT_TRUE(device->waitForIdle());
    terminal.close();
    device.reset();

    startDevice(options);
    EXPECT_EQ(terminal.query("?dropnr"), "42");
    EXPECT_EQ(terminal.query("?dropmode"), "2");
    EXPECT_EQ(terminal.query("?timebase"), "0.100000");
    ASSERT_TRUE(terminal.write("\r!firmwaredefaults 1\r"));
    EXPECT_EQ(terminal.query("?dropnr"), "10");
    terminal.close();
    device.reset();

    startDevice(options);
    EXPECT_EQ(terminal.query("?dropnr"), "10");
    EXPECT_EQ(terminal.query("?dropmode"), "1");
}

TEST_F(SimulatorTest, EachFaultSpoilsTheRepliesInItsOwnWay) {
    Options options;
    options.lateMs = 1000; // well beyond the 300 ms within which the test looks
    startDevice(options);
    device->setFault(Fault::None);
    EXPECT_EQ(terminal.query("?dropnr"), "10");

    device->setFault(Fault::Silent);
    EXPECT_EQ(terminal.query("?dropnr", 500), std::nullopt);
    EXPECT_EQ(terminal.query("!save", 200), std::nullopt);

    device->setFault(Fault::Garbage);
    for (int round = 0; round < 20; ++round) {
        const auto reply = terminal.query("?dropnr");
        ASSERT_TRUE(reply.has_value());
        EXPECT_FALSE(reply->empty());
        EXPECT_EQ(reply->find_first_of("0123456789"), std::string::npos) << *reply;
    }

    device->setFault(Fault::Overlong);
    const auto overlong = terminal.query("?dropnr");
    ASSERT_TRUE(overlong.has_value());
    EXPECT_EQ(overlong->size(), 100u);
    EXPECT_EQ(overlong->substr(0, 3), "10#");

    device->setFault(Fault::NoCarriageReturn);
    ASSERT_TRUE(terminal.write("\r?dropnr\r"));
    EXPECT_EQ(terminal.readBytes(2), "10");
    EXPECT_EQ(terminal.readUntilQuiet(200), "");

    device->setFault(Fault::Late);
    EXPECT_EQ(terminal.query("?dropnr", 300), std::nullopt);
    EXPECT_EQ(terminal.readLine(3000), "10");
    EXPECT_EQ(device->fault(), Fault::Late);
}

TEST_F(SimulatorTest, DelaysEveryReplyByItsLatency) {
    Options options;
    options.latencyMs = 1000;
    startDevice(options);
    EXPECT_EQ(terminal.query("?dropnr", 200), std::nullopt);
    EXPECT_EQ(terminal.readLine(3000), "10");
}

// A paused reply is the device stalling mid-line: its first byte on time, the
// rest with its carriage return only after the pause.
TEST_F(SimulatorTest, PausedReplyStopsAfterItsFirstByte) {
    startDevice();
    ASSERT_TRUE(device->setValue("dropnr", "44"));
    device->pauseReply("?dropnr", 600);
    terminal.write("\r?dropnr\r");
    EXPECT_EQ(terminal.readBytes(1, 300), "4");
    EXPECT_EQ(terminal.readBytes(1, 300), std::nullopt);
    EXPECT_EQ(terminal.readLine(1000), "4");
    device->pauseReply("?dropnr", 0);
    EXPECT_EQ(terminal.query("?dropnr"), "44");
}

TEST_F(SimulatorTest, PacedRepliesStillArriveWhole) {
    Options options;
    options.pace = true;
    options.baud = 9600;
    startDevice(options);
    EXPECT_EQ(terminal.query("?version"), "Nolvane Dispenser Firmware 1.07,HW2");
    ASSERT_TRUE(terminal.write("\r?dropnr\r\r?interval\r"));
    EXPECT_EQ(terminal.readLine(), "10");
    EXPECT_EQ(terminal.readLine(), "20 5");
}

TEST_F(SimulatorTest, DisappearsAndReappearsBehindTheSameLink) {
    Options options;
    options.linkPath = directory.filePath("ttyUSB0").toStdString();
    startDevice(options);
    PlainTerminal linked;
    ASSERT_TRUE(linked.open(options.linkPath));
    ASSERT_TRUE(linked.write("\r!dropnr 55\r"));
    ASSERT_TRUE(device->waitForIdle());

    device->disappear();
    EXPECT_FALSE(device->isPresent());
    EXPECT_TRUE(linked.peerGone());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(options.linkPath)));
    EXPECT_TRUE(device->waitForIdle());

    ASSERT_TRUE(device->reappear());
    EXPECT_TRUE(device->isPresent());
    linked.close();
    ASSERT_TRUE(linked.open(options.linkPath));
    EXPECT_EQ(linked.query("?dropnr"), "55");
}

TEST_F(SimulatorTest, DisappearsOnItsOwnAtTheGivenMoment) {
    Options afterCommands;
    afterCommands.disappearAfterCommands = 2;
    startDevice(afterCommands);
    ASSERT_TRUE(terminal.write("\r\r")); // empty commands do not count
    EXPECT_EQ(terminal.query("?dropnr"), "10");
    EXPECT_EQ(terminal.query("?dropnr", 300), std::nullopt);
    EXPECT_TRUE(terminal.peerGone());
    EXPECT_FALSE(device->isPresent());

    Options atTime;
    atTime.disappearAfterMs = 50;
    startDevice(atTime);
    EXPECT_TRUE(terminal.peerGone(5000));

    startDevice();
    device->disappearAfter(1);
    EXPECT_EQ(terminal.query("?dropnr", 300), std::nullopt);
    EXPECT_TRUE(terminal.peerGone());
}

TEST_F(SimulatorTest, RefusesOptionsThatMakeNoDevice) {
    const struct {
        const char* name;
        void (*change)(Options&);
    } cases[] = {
        {"speed 0", [](Options& o) { o.speed = 0; }},
        {"speed nan", [](Options& o) { o.speed = std::nan(""); }},
        {"baud 0 paced", [](Options& o) { o.pace = true, o.baud = 0; }},
        {"negative latency", [](Options& o) { o.latencyMs = -1; }},
        {"type 2", [](Options& o) { o.operatingMode = 2; }},
        {"upright in manual mode", [](Options& o) { o.operatingMode = 0, o.dropMode = 1; }},
        {"inverse in drop mode", [](Options& o) { o.operatingMode = 1, o.dropMode = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        c.change(options);
        Simulator simulator(options);
        EXPECT_FALSE(simulator.start());
        EXPECT_FALSE(simulator.errorText().empty());
    }

    // A link path taken by an ordinary file is not overwritten.
    const QString taken = directory.filePath("ttyS0");
    QFile file(taken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Options options;
    options.linkPath = taken.toStdString();
    Simulator simulator(options);
    EXPECT_FALSE(simulator.start());
    EXPECT_TRUE(QFileInfo(taken).isFile());
}
