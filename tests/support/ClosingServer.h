#pragma once

#include <cstdint>
#include <thread>

// A server on 127.0.0.1 that accepts every connection and closes it at once,
// as a port server does whose serial port another client holds. It runs on a
// thread of its own, so that it answers while the test's thread blocks in an
// open or waits for a child process.
class ClosingServer {
public:
    ClosingServer();
    ~ClosingServer();
    ClosingServer(const ClosingServer&) = delete;
    ClosingServer& operator=(const ClosingServer&) = delete;

    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};
