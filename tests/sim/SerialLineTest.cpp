#include "sim/SerialLine.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using sim::SerialLine;

TEST(SerialLineTest, UnpacedBytesPassAtOnceButKeepTheirOrder) {
    SerialLine line(false, 115200);
    const SerialLine::Clock::time_point start{};
    EXPECT_EQ(line.byteTime(), 0ns);
    EXPECT_EQ(line.reserve(start + 10ms, 5), start + 10ms);
    // A reply due earlier (latency switched off) still follows the one before.
    EXPECT_EQ(line.reserve(start + 2ms, 5), start + 10ms);
}

TEST(SerialLineTest, PacedBytesTakeTenBitsEachAndQueueBehindEachOther) {
    SerialLine line(true, 115200);
    const SerialLine::Clock::time_point start{};
    EXPECT_EQ(line.byteTime(), 86805ns); // 10 bits at 115200 baud
    // Nine bytes handed over at once: the first has arrived after one byte
    // time, the last after nine.
    EXPECT_EQ(line.reserve(start, 9), start + 86805ns);
    // The next ones wait for the line to be free.
    EXPECT_EQ(line.reserve(start, 2), start + 10 * 86805ns);
    // After a pause, the line is free again at once.
    EXPECT_EQ(line.reserve(start + 1s, 1), start + 1s + 86805ns);
    line.clear();
    EXPECT_EQ(line.reserve(start, 1), start + 86805ns);
}
