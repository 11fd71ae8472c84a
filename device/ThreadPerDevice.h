#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) to work(count - 1), each on a thread of its own, and returns
// when every one has ended: each device is handled on its own channel, so
// that the whole run takes about as long as its slowest device. At most
// devicesAtOnce() (serial/OpenFilesLimit) run at a time, so that however many
// devices a run names, it stays within the limit on open files; the others
// follow in index order as the first ones end. A caller that has taken
// devicesAtOnce() itself gives it as atOnce, so that the two agree.
void runThreadPerDevice(size_t count, const std::function<void(size_t)>& work, size_t atOnce = 0);
