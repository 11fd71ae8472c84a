#pragma once

#include <sys/resource.h>
#include <vector>

// Takes every file descriptor of the process but `spare` (below a lowered
// limit) for the life of the object, as a process at its open-files limit has
// none to give.
class DescriptorShortage {
public:
    explicit DescriptorShortage(int spare);
    ~DescriptorShortage();
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

private:
    rlimit saved_{};
    std::vector<int> taken_;
};
