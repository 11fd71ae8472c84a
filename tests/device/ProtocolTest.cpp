#include "device/Protocol.h"
#include "serial/SerialLink.h"
#include "settings/BoundedFormat.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int32_t kUnchanged = -777;

struct IntCase {
    const char* reply;
    bool parsed;
    int32_t value;
};

TEST(ProtocolParseTest, IntegerRepliesFollowPercentD) {
    const IntCase cases[] = {
        {"7", true, 7},
        {"7 s", true, 7},
        {"12abc", true, 12},
        {"  \t\n42", true, 42},
        {"\n", false, kUnchanged},
        {"", false, kUnchanged},
        {"abc", false, kUnchanged},
        {"-", false, kUnchanged},
        {"+ 5", false, kUnchanged},
        {"-5", true, -5},
        {"+12", true, 12},
        {"007", true, 7},
        {"1.5", true, 1},
        {"0x1A", true, 0},
        {"\x80\xff"
         "12",
         false, kUnchanged},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        // Beyond 32 bits only the low 32 bits of the value remain.
        {"2147483648", true, INT32_MIN},
        {"4294967295", true, -1},
        {"4294967296", true, 0},
        {"99999999999999999999999999", true, -469762049},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.reply);
        int32_t value = kUnchanged;
        EXPECT_EQ(protocol::parseInt(c.reply, value), c.parsed);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ProtocolParseTest, UnsignedRepliesWrapModulo2To32) {
    const struct {
        const char* reply;
        bool parsed;
        uint32_t value;
    } cases[] = {
        {"6000", true, 6000u}, {"-1", true, 4294967295u}, {"4294967296", true, 0u},
        {"", false, 55u},      {"s", false, 55u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        uint32_t value = 55u;
        EXPECT_EQ(protocol::parseUnsigned(c.reply, value), c.parsed);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ProtocolParseTest, TwoIntegerRepliesSetOnlyWhatIsThere) {
    const struct {
        const char* reply;
        int count;
        uint32_t first;
        uint32_t second;
    } cases[] = {
        {"6000 1", 2, 6000u, 1u}, {"\n5\n\t6 x", 2, 5u, 6u}, {"12-3", 2, 12u, 4294967293u},
        {"12", 1, 12u, 99u},      {"12 abc", 1, 12u, 99u},   {"", 0, 88u, 99u},
        {"x 5", 0, 88u, 99u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        uint32_t first = 88u;
        uint32_t second = 99u;
        EXPECT_EQ(protocol::parseTwoUnsigned(c.reply, first, second), c.count);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(ProtocolParseTest, TimeBaseRepliesFollowPercentLf) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        const char* reply;
        bool parsed;
        double value;
    } cases[] = {
        {"1.000000", true, 1.0}, {"0.100000", true, 0.1}, {" \n0.1 s", true, 0.1},
        {".5", true, 0.5},       {"-0.1", true, -0.1},    {"1,5", true, 1.0},
        {"1e308", true, 1e308},  {"1e999", true, kInf},   {"-inf", true, -kInf},
        {"", false, 7.0},        {"abc", false, 7.0},     {".", false, 7.0},
        {"0x", false, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        double value = 7.0;
        EXPECT_EQ(protocol::parseTimeBase(c.reply, value), c.parsed);
        EXPECT_EQ(value, c.value);
    }
    double value = 7.0;
    EXPECT_TRUE(protocol::parseTimeBase("nan", value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(ProtocolParseTest, VersionReplyTakesTheFourthWordUpToItsComma) {
    const struct {
        const char* reply;
        double version;
    } cases[] = {
        {"Nolvane Dispenser Firmware 1.07,build 12", 1.07},
        {"Nolvane Dispenser Firmware 1.06", 1.06},
        {"Nolvane Dispenser Firmware 1.061 extra words", 1.061},
        {"  Nolvane\tDispenser\nFirmware   2.5", 2.5},
        {"Nolvane Dispenser Firmware 1,07", 1.0},
        {"Nolvane Dispenser Firmware ,1.07", 0.0},
        {"Nolvane Dispenser Firmware v1.07", 0.0},
        {"Nolvane Dispenser 1.07", 0.0},
        {"", 0.0},
        {"Nolvane ABCDEFGHIJKLMNO Firmware 1.07", 1.07},
        {"Nolvane ABCDEFGHIJKLMNOP Firmware 1.07", 0.0},
        {"Nolvane Dispenser Firmware 1.07000000000000", 0.0},
        {"Nolvane Dispenser Firmware 1.0700000000000 x", 1.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(protocol::parseFirmwareVersion(c.reply), c.version);
    }
    EXPECT_TRUE(std::isnan(protocol::parseFirmwareVersion("Nolvane a b nan")));
}

TEST(ProtocolParseTest, DeviceIsIdentifiedByItsNameWithCase) {
    const struct {
        const char* reply;
        bool identified;
    } cases[] = {
        {"Nolvane Dispenser Firmware 1.07", true},
        {"xxNolvaneyy", true},
        {"nolvane", false},
        {"NOLVANE", false},
        {"Nolvan e", false},
        {"", false},
        {protocol::kQueryVersion, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(protocol::identifiesDevice(c.reply), c.identified);
    }
}

TEST(ProtocolParseTest, FirmwareGatesCompareDoubles) {
    const struct {
        const char* reply;
        bool exchangesKeyMode;
        bool showsSelector;
    } cases[] = {
        {"Nolvane a b 0", false, false},        {"Nolvane a b", false, false},
        {"Nolvane a b 1.06", false, false},     {"Nolvane a b 1.0600000001", true, false},
        {"Nolvane a b 1.061", true, false},     {"Nolvane a b 1.065", true, false},
        {"Nolvane a b 1.0699999", true, false}, {"Nolvane a b 1.07", true, true},
        {"Nolvane a b 1.07,beta", true, true},  {"Nolvane a b 2.0", true, true},
        {"Nolvane a b nan", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const double version = protocol::parseFirmwareVersion(c.reply);
        EXPECT_EQ(protocol::exchangesKeyMode(version), c.exchangesKeyMode);
        EXPECT_EQ(protocol::showsKeyModeSelector(version), c.showsSelector);
    }
}

TEST(ProtocolFormatTest, CommandsAreFormattedExactly) {
    char buffer[64];
    EXPECT_EQ(boundedFormat(buffer, sizeof buffer, protocol::kSetTimeBase, 0.1), 20);
    EXPECT_STREQ(buffer, "\r!timebase 0.100000\r");
    boundedFormat(buffer, sizeof buffer, protocol::kSetTimeBase, 1.0);
    EXPECT_STREQ(buffer, "\r!timebase 1.000000\r");
    boundedFormat(buffer, sizeof buffer, protocol::kSetInterval, 6000, 1);
    EXPECT_STREQ(buffer, "\r!interval 6000 1\r");
    boundedFormat(buffer, sizeof buffer, protocol::kSetDropNr, INT_MIN);
    EXPECT_STREQ(buffer, "\r!dropnr -2147483648\r");
}

// Absurd values from a device are cut to the buffer, never written past it.
TEST(ProtocolFormatTest, OverlongResultsAreCutInsideTheBuffer) {
    constexpr char kGuard = '#';
    const struct {
        const char* name;
        size_t size;
        double timeBase;
        const char* expected;
    } cases[] = {
        {"1e308 in 64", 64, 1e308, nullptr},
        {"1e308 in 8", 8, 1e308, "\r!timeb"},
        {"-1e308 in 32", 32, -1e308, nullptr},
        {"nan in 32", 32, std::nan(""), "\r!timebase nan\r"},
        {"inf in 16", 16, std::numeric_limits<double>::infinity(), "\r!timebase inf\r"},
        {"0.1 in 1", 1, 0.1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char storage[80];
        std::memset(storage, kGuard, sizeof storage);
        const int length = boundedFormat(storage, c.size, protocol::kSetTimeBase, c.timeBase);
        EXPECT_EQ(static_cast<size_t>(length), std::strlen(storage));
        EXPECT_LT(static_cast<size_t>(length), c.size);
        if (c.expected != nullptr) {
            EXPECT_STREQ(storage, c.expected);
        } else {
            EXPECT_EQ(static_cast<size_t>(length), c.size - 1);
            EXPECT_EQ(std::strncmp(storage, "\r!timebase ", 11), 0);
        }
        for (size_t i = c.size; i < sizeof storage; ++i) {
            ASSERT_EQ(storage[i], kGuard) << "written past the buffer at " << i;
        }
    }
    char untouched = kGuard;
    EXPECT_EQ(boundedFormat(&untouched, 0, protocol::kSetTimeBase, 0.1), 0);
    EXPECT_EQ(untouched, kGuard);
}

// A command formatter says whether the whole text fit, to the last byte.
TEST(ProtocolFormatTest, CommandFormattingReportsWhetherTheTextFit) {
    const struct {
        const char* name;
        size_t size;
        double timeBase;
        bool fits;
    } cases[] = {
        {"0.1 in 64", 64, 0.1, true},           {"0.1 with room for its NUL only", 21, 0.1, true},
        {"0.1 one byte short", 20, 0.1, false}, {"1e50 in 64", 64, 1e50, false},
        {"1e308 in 64", 64, 1e308, false},      {"0.1 in 0", 0, 0.1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64] = {};
        EXPECT_EQ(protocol::formatCommand(buffer, c.size, protocol::kSetTimeBase, c.timeBase),
                  c.fits);
        if (c.fits) {
            EXPECT_STREQ(buffer, "\r!timebase 0.100000\r");
        }
    }
}

// A locale whose decimal separator is the comma, when the machine has one.
locale_t openCommaLocale(int mask, const char** name) {
    for (const char* candidate :
         {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_AT.UTF-8", "fr_FR.UTF-8"}) {
        if (locale_t locale = newlocale(mask, candidate, static_cast<locale_t>(nullptr))) {
            *name = candidate;
            return locale;
        }
    }
    return static_cast<locale_t>(nullptr);
}

void expectDotNumbers() {
    char buffer[64];
    boundedFormat(buffer, sizeof buffer, protocol::kSetTimeBase, 0.1);
    EXPECT_STREQ(buffer, "\r!timebase 0.100000\r");
    double timeBase = 0.0;
    EXPECT_TRUE(protocol::parseTimeBase("0.500000", timeBase));
    EXPECT_EQ(timeBase, 0.5);
    EXPECT_EQ(protocol::parseFirmwareVersion("Nolvane Dispenser Firmware 1.07"), 1.07);
}

TEST(ProtocolLocaleTest, NumbersUseTheDotUnderACommaLocale) {
    const char* name = nullptr;
    const locale_t comma = openCommaLocale(LC_ALL_MASK, &name);
    if (comma == static_cast<locale_t>(nullptr)) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    SCOPED_TRACE(name);
    {
        const locale_t previous = uselocale(comma);
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        EXPECT_STREQ(probe, "2,5") << "the locale does not use the comma";
        expectDotNumbers();
        uselocale(previous);
    }
    freelocale(comma);
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
        expectDotNumbers();
        std::setlocale(LC_NUMERIC, "C");
    }
}

// The exchange patterns through a real pseudo-terminal: the test plays the
// device on the master side with plain POSIX I/O; the tool's serial channel
// opens the slave as COM9 through a device directory.
class ProtocolExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios raw{};
        ASSERT_EQ(tcgetattr(slave_, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
        const std::string link = directory_.filePath("ttyUSB0").toStdString();
        ASSERT_EQ(symlink(ttyname(slave_), link.c_str()), 0);
        qputenv("NOLVANE_DEVICE_DIR", directory_.path().toLocal8Bit());
        ASSERT_TRUE(serialOpen(serialLink, 9));
    }

    void TearDown() override {
        if (responder_.joinable()) {
            responder_.join();
        }
        serialClose(serialLink);
        qunsetenv("NOLVANE_DEVICE_DIR");
        close(master_);
        close(slave_);
    }

    // Queues a line before any query asks for it (a stray or late line) and
    // returns once the tool's side can read it.
    void deviceReplies(const char* text) {
        const size_t length = std::strlen(text);
        ASSERT_EQ(write(master_, text, length), static_cast<ssize_t>(length));
        pollfd readable{slave_, POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, kSafetyBoundMs), 1) << "reply did not reach the tool";
    }

    // Answers the next arrival of command with reply, as the device does: the
    // reply leaves only once the command has come in.
    void deviceAnswers(std::string command, std::string reply) {
        ASSERT_FALSE(responder_.joinable());
        responder_ = std::thread([this, command = std::move(command), reply = std::move(reply)] {
            while (heard_.find(command) == std::string::npos && readFromTool(kSafetyBoundMs)) {
            }
            const ssize_t written = write(master_, reply.data(), reply.size());
            (void)written;
        });
    }

    // Everything the tool has written so far.
    std::string deviceReceived() {
        if (responder_.joinable()) {
            responder_.join();
        }
        while (readFromTool(0)) {
        }
        std::string received;
        received.swap(heard_);
        return received;
    }

    // Reads what the tool wrote within timeoutMs into heard_; false when
    // nothing came.
    bool readFromTool(int timeoutMs) {
        pollfd readable{master_, POLLIN, 0};
        if (poll(&readable, 1, timeoutMs) != 1) {
            return false;
        }
        char chunk[256];
        const ssize_t count = read(master_, chunk, sizeof chunk);
        if (count <= 0) {
            return false;
        }
        heard_.append(chunk, static_cast<size_t>(count));
        return true;
    }

    // The tool's written bytes are in the master's queue when the write
    // returns; this bound only keeps a broken channel from hanging the test.
    static constexpr int kSafetyBoundMs = 5000;

    QTemporaryDir directory_;
    int master_ = -1;
    int slave_ = -1;
    SerialLink serialLink;
    // Written by the responder thread only while it runs; read after it ends.
    std::string heard_;
    std::thread responder_;
};

TEST_F(ProtocolExchangeTest, QueryReadsTheReplyIntoTheCommandBuffer) {
    deviceAnswers("\r?dropnr\r", "12\r");
    char buffer[64];
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kQueryDropNr);
    EXPECT_TRUE(protocol::exchangeInPlace(serialLink, buffer, 63));
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(deviceReceived(), "\r?dropnr\r");
}

TEST_F(ProtocolExchangeTest, UnansweredQueryLeavesTheCommandInTheBuffer) {
    char buffer[64];
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kQueryVersion);
    EXPECT_FALSE(protocol::exchangeInPlace(serialLink, buffer, 63));
    EXPECT_STREQ(buffer, protocol::kQueryVersion);
    EXPECT_FALSE(protocol::identifiesDevice(buffer));
    EXPECT_EQ(deviceReceived(), "\r?version\r");

    char reply[16] = "stale";
    EXPECT_FALSE(protocol::exchange(serialLink, protocol::kQueryStatus, reply, 15));
    EXPECT_STREQ(reply, "");
}

// A reply longer than the reader's maximum leaves its rest queued; the poll's
// lone terminator drains it, so the next query reads its own reply.
TEST_F(ProtocolExchangeTest, OverlongReplyRestIsDrainedByTheTerminator) {
    deviceAnswers("\r?status\r", "12345678901234567890\r");
    char reply[16];
    EXPECT_TRUE(protocol::exchange(serialLink, protocol::kQueryStatus, reply, 15));
    EXPECT_STREQ(reply, "123456789012345");
    EXPECT_EQ(deviceReceived(), "\r?status\r");

    protocol::drainTerminator(serialLink);
    deviceAnswers("\r?dropctr\r", "1\r");
    EXPECT_TRUE(protocol::exchange(serialLink, protocol::kQueryDropCounter, reply, 15));
    EXPECT_STREQ(reply, "1");
    EXPECT_EQ(deviceReceived(), "\r\r?dropctr\r");
}

// The terminator drops every waiting line, not only the first: a burst of
// stray lines is gone after one cycle.
TEST_F(ProtocolExchangeTest, TerminatorDrainsEveryWaitingLine) {
    protocol::drainTerminator(serialLink);
    EXPECT_EQ(deviceReceived(), "\r");

    deviceReplies("stale line\r1\r2\r3\r");
    protocol::drainTerminator(serialLink);
    char reply[16];
    EXPECT_FALSE(protocol::exchange(serialLink, protocol::kQueryError, reply, 15));
    EXPECT_STREQ(reply, "");
}

// A line that came before a query answers an earlier one: every pattern that
// waits for a reply drops it first, so a late reply never shifts the values of
// the queries after it.
TEST_F(ProtocolExchangeTest, LineWaitingBeforeAQueryIsNotTakenForItsReply) {
    const struct {
        const char* name;
        std::function<bool(char* reply)> ask;
        const char* command;
        const char* answer;
    } cases[] = {
        {"query with reply buffer",
         [this](char* reply) {
             return protocol::exchange(serialLink, protocol::kQueryDropCounter, reply, 63);
         },
         "\r?dropctr\r", "5"},
        {"query in place",
         [this](char* reply) {
             boundedFormat(reply, 64, "%s", protocol::kQueryDropNr);
             return protocol::exchangeInPlace(serialLink, reply, 63);
         },
         "\r?dropnr\r", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deviceReplies("60 20\r");
        deviceAnswers(c.command, std::string(c.answer) + "\r");
        char reply[64] = {};
        EXPECT_TRUE(c.ask(reply));
        EXPECT_STREQ(reply, c.answer);
        EXPECT_EQ(deviceReceived(), c.command);
    }

    deviceReplies("OK\r");
    EXPECT_FALSE(protocol::save(serialLink));
    EXPECT_EQ(deviceReceived(), "\r!save\r");
}

// Settings and actions read nothing and wait for nothing.
TEST_F(ProtocolExchangeTest, SettingWritesExactBytesAndReadsNothing) {
    char command[64];
    boundedFormat(command, sizeof command, protocol::kSetTimeBase, 0.1);
    protocol::send(serialLink, command);
    protocol::send(serialLink, protocol::kClearDropCounter);
    EXPECT_EQ(deviceReceived(), "\r!timebase 0.100000\r\r!dropctr 0\r");
}

// A cut command has lost its closing carriage return; written, it would run
// into the next command. No write function lets it out.
TEST_F(ProtocolExchangeTest, CutCommandIsNeverWritten) {
    char command[64];
    ASSERT_FALSE(protocol::formatCommand(command, sizeof command, protocol::kSetTimeBase, 1e308));
    protocol::send(serialLink, command);
    protocol::writeText(serialLink, command);
    EXPECT_FALSE(protocol::exchangeInPlace(serialLink, command, 63));
    protocol::send(serialLink, protocol::kClearDropCounter);
    EXPECT_EQ(deviceReceived(), "\r!dropctr 0\r");
}

TEST_F(ProtocolExchangeTest, SaveReportsWhetherALineCame) {
    EXPECT_FALSE(protocol::save(serialLink));
    EXPECT_EQ(deviceReceived(), "\r!save\r");

    deviceAnswers("\r!save\r", "saved\r");
    EXPECT_TRUE(protocol::save(serialLink));
    EXPECT_EQ(deviceReceived(), "\r!save\r");

    // The line was consumed: nothing is left for the next query.
    char reply[16];
    EXPECT_FALSE(protocol::exchange(serialLink, protocol::kQueryStatus, reply, 15));
}

TEST_F(ProtocolExchangeTest, ClosedChannelSendsNothingAndReadsNothing) {
    serialClose(serialLink);
    char buffer[64];
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kQueryDropNr);
    EXPECT_FALSE(protocol::exchangeInPlace(serialLink, buffer, 63));
    EXPECT_STREQ(buffer, protocol::kQueryDropNr);
    EXPECT_FALSE(protocol::save(serialLink));
    protocol::drainTerminator(serialLink);
    EXPECT_EQ(deviceReceived(), "");
}

} // namespace
