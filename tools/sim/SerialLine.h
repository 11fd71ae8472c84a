#pragma once

#include <chrono>
#include <cstddef>

namespace sim {

// One direction of the serial line. Unpaced, bytes pass at once; paced, each
// byte occupies the line for its wire time (a start bit, eight data bits and
// a stop bit at the baud rate) and has arrived only at the end of it, and
// bytes queue behind each other as on a real wire.
class SerialLine {
public:
    using Clock = std::chrono::steady_clock;

    SerialLine(bool paced, int baud);

    // Reserves the line for `count` bytes handed over at `ready`. Gives the
    // moment the first of them has arrived; each further byte arrives
    // byteTime() after the one before it.
    Clock::time_point reserve(Clock::time_point ready, std::size_t count);
    // Zero when unpaced.
    std::chrono::nanoseconds byteTime() const { return byteTime_; }
    // Forgets the bytes still on the line (the port was closed).
    void clear() { freeAt_ = Clock::time_point{}; }

private:
    std::chrono::nanoseconds byteTime_{0};
    Clock::time_point freeAt_{};
};

} // namespace sim
