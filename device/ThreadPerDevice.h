#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) to work(count - 1) at once, each on a thread of its own, and
// returns when every one has ended: each device is handled on its own
// channel, so that the whole run takes about as long as its slowest device.
void runThreadPerDevice(size_t count, const std::function<void(size_t)>& work);
