#pragma once

#include <cstddef>

// A run over many devices needs a few descriptors for each of them at once:
// its port, its thread's wake-up, its lock file while it is taken, a network
// socket or a file it writes. The usual soft limit on open files (1024) is
// reached long before the hard one, and a thread that cannot make its
// wake-up ends the program where it stands, with ports left locked.

// Descriptors counted for each device handled at once.
constexpr size_t kDescriptorsPerDevice = 8;
// Descriptors kept free beyond those the devices count, for the program
// itself (its output, a trace, the host name lookup's threads).
constexpr size_t kDescriptorsKept = 32;
// However high the limit, no more devices than this at once: each is a
// thread.
constexpr size_t kMaxDevicesAtOnce = 1024;

// Raises the soft limit on open files to the hard one (a program may do so
// without privilege) and returns the soft limit then in force; 0 when the
// limit could not be read.
size_t raiseOpenFilesLimit();

// How many devices fit at once into the soft limit on open files beside the
// descriptors open now and those kept: at least 1, at most
// kMaxDevicesAtOnce.
size_t devicesAtOnce();
