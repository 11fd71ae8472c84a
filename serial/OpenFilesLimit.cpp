#include "serial/OpenFilesLimit.h"

#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>

namespace {

// The descriptors open now, by the process's own list of them; where that
// list cannot be read, the descriptors kept stand for them.
size_t openDescriptors() {
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr) {
        return kDescriptorsKept;
    }
    size_t count = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(directory);
    // The list's own descriptor is among them.
    return count > 0 ? count - 1 : 0;
}

} // namespace

size_t raiseOpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<size_t>(-1)
                                           : static_cast<size_t>(limit.rlim_cur);
}

size_t devicesAtOnce() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return kMaxDevicesAtOnce;
    }
    const size_t used = openDescriptors() + kDescriptorsKept;
    const size_t soft = static_cast<size_t>(limit.rlim_cur);
    const size_t fitting = soft > used ? (soft - used) / kDescriptorsPerDevice : 0;
    return std::clamp<size_t>(fitting, 1, kMaxDevicesAtOnce);
}
