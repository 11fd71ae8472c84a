#include "support/DescriptorShortage.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Low enough that taking every descriptor up to it is quick.
constexpr rlim_t kLoweredLimit = 1024;

} // namespace

DescriptorShortage::DescriptorShortage(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(saved_.rlim_cur, kLoweredLimit);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
         fd = ::fcntl(taken_.front(), F_DUPFD_CLOEXEC, 0)) {
        taken_.push_back(fd);
    }
    for (int i = 0; i < spare && !taken_.empty(); ++i) {
        ::close(taken_.back());
        taken_.pop_back();
    }
}

DescriptorShortage::~DescriptorShortage() {
    for (const int fd : taken_) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved_);
}
