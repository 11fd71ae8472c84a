#include "serial/SignalPipe.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

volatile sig_atomic_t earlierHandlerCalls = 0;

void earlierHandler(int) {
    earlierHandlerCalls = earlierHandlerCalls + 1;
}

} // namespace

// A signal is raised on this thread, so its handler has run when raise()
// returns.
TEST(SignalPipeTest, EachSignalReachesThePipeAndTheFirstIsKept) {
    const struct {
        int signal;
        int later;
    } cases[] = {
        {SIGTERM, SIGINT},
        {SIGINT, SIGHUP},
        {SIGHUP, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        SignalPipe pipe;
        ASSERT_GE(pipe.readEnd(), 0);
        EXPECT_FALSE(pipe.wait(0));
        EXPECT_EQ(pipe.firstSignal(), 0);
        std::raise(c.signal);
        std::raise(c.later);
        EXPECT_TRUE(pipe.wait(0));
        EXPECT_EQ(pipe.firstSignal(), c.signal);
        EXPECT_EQ(pipe.take(), c.signal);
        EXPECT_FALSE(pipe.wait(0));
        EXPECT_EQ(pipe.take(), 0);
        EXPECT_EQ(pipe.firstSignal(), c.signal);
    }
}

TEST(SignalPipeTest, ASignalIgnoredAtTheStartStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    {
        SignalPipe pipe;
        std::raise(SIGHUP);
        EXPECT_FALSE(pipe.wait(0));
        EXPECT_EQ(pipe.firstSignal(), 0);
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

TEST(SignalPipeTest, TheEarlierHandlersComeBackWhenThePipeGoes) {
    std::signal(SIGTERM, earlierHandler);
    earlierHandlerCalls = 0;
    {
        SignalPipe pipe;
        std::raise(SIGTERM);
        EXPECT_TRUE(pipe.wait(0));
        EXPECT_EQ(earlierHandlerCalls, 0);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(earlierHandlerCalls, 1);
    std::signal(SIGTERM, SIG_DFL);
}
