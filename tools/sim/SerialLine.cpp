#include "sim/SerialLine.h"

#include <algorithm>

namespace sim {

namespace {

constexpr long long bitsPerByte = 10;

} // namespace

SerialLine::SerialLine(bool paced, int baud) {
    if (paced && baud > 0) {
        byteTime_ = std::chrono::nanoseconds(bitsPerByte * 1'000'000'000LL / baud);
    }
}

SerialLine::Clock::time_point SerialLine::reserve(Clock::time_point ready, std::size_t count) {
    const Clock::time_point first = std::max(ready, freeAt_) + byteTime_;
    if (count > 0) {
        freeAt_ = first + byteTime_ * static_cast<long long>(count - 1);
    }
    return first;
}

} // namespace sim
