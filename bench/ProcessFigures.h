#pragma once

#include <sys/types.h>

// Resident memory of a process (VmRSS), in KiB; -1 when it cannot be read.
long residentKiB(pid_t pid);
// Processor time all threads of a process have used so far, in seconds; -1
// when unknown.
double processCpuSeconds(pid_t pid);
// Processor time the calling thread has used so far, in seconds.
double threadCpuSeconds();
// The system's load averages as /proc/loadavg gives them (first three fields).
const char* loadAverage();
