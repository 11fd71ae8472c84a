#include "serial/OpenFilesLimit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

rlimit currentLimit() {
    rlimit limit{};
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    return limit;
}

void setSoftLimit(rlim_t soft) {
    rlimit limit = currentLimit();
    limit.rlim_cur = soft;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
}

} // namespace

// The soft limit goes up to the hard one, and the devices that fit at once
// follow the limit and the descriptors already open: never none, even when
// the program already holds more than the limit leaves room for.
TEST(OpenFilesLimitTest, RaisesTheSoftLimitAndFitsTheDevicesIntoIt) {
    const rlimit before = currentLimit();
    if (before.rlim_max < 1024) {
        GTEST_SKIP() << "the hard limit on open files is below 1024";
    }
    setSoftLimit(64);
    const size_t atSixtyFour = devicesAtOnce();
    EXPECT_GE(atSixtyFour, 1u);
    EXPECT_LE(atSixtyFour, (64 - kDescriptorsKept) / kDescriptorsPerDevice);

    // Holding descriptors leaves fewer devices room; never none.
    std::vector<int> held;
    for (int i = 0; i < 40; ++i) {
        held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    EXPECT_EQ(devicesAtOnce(), 1u);
    for (int fd : held) {
        ::close(fd);
    }

    const size_t raised = raiseOpenFilesLimit();
    EXPECT_EQ(raised, static_cast<size_t>(before.rlim_max));
    EXPECT_EQ(currentLimit().rlim_cur, before.rlim_max);
    EXPECT_GT(devicesAtOnce(), atSixtyFour);
    EXPECT_LE(devicesAtOnce(), kMaxDevicesAtOnce);
    ::setrlimit(RLIMIT_NOFILE, &before);
}
