#include "bench/ProcessFigures.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

std::string procFile(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

} // namespace

long residentKiB(pid_t pid) {
    FILE* file = std::fopen(procFile(pid, "status").c_str(), "r");
    if (file == nullptr) {
        return -1;
    }
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) {
            break;
        }
    }
    std::fclose(file);
    return kib;
}

// schedstat counts nanoseconds on the processor, per thread; stat counts the
// whole process in clock ticks (10 ms), too coarse for a process that is idle
// most of the time, so it serves only when schedstat cannot be read.
double processCpuSeconds(pid_t pid) {
    const std::string tasks = procFile(pid, "task");
    if (DIR* directory = opendir(tasks.c_str())) {
        unsigned long long total = 0;
        bool read = false;
        while (const dirent* entry = readdir(directory)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            const std::string path = tasks + "/" + entry->d_name + "/schedstat";
            if (FILE* file = std::fopen(path.c_str(), "r")) {
                unsigned long long nanoseconds = 0;
                if (std::fscanf(file, "%llu", &nanoseconds) == 1) {
                    total += nanoseconds;
                    read = true;
                }
                std::fclose(file);
            }
        }
        closedir(directory);
        if (read) {
            return static_cast<double>(total) / 1e9;
        }
    }
    FILE* file = std::fopen(procFile(pid, "stat").c_str(), "r");
    if (file == nullptr) {
        return -1.0;
    }
    char text[1024] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The command name in parentheses may hold spaces; fields follow its end.
    const char* rest = std::strrchr(text, ')');
    unsigned long user = 0;
    unsigned long system = 0;
    if (rest == nullptr ||
        std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                    &system) != 2) {
        return -1.0;
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const char* loadAverage() {
    static char text[64];
    text[0] = '\0';
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        double one = 0.0;
        double five = 0.0;
        double fifteen = 0.0;
        if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3) {
            std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
        }
        std::fclose(file);
    }
    return text;
}
