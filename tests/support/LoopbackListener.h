#pragma once

#include <cstdint>

// A listening TCP socket on 127.0.0.1 at a port the system chooses, for the
// tests' own servers. Returns the socket and sets port, or returns -1 (after
// reporting the failure to the test) when none could be had.
int listenOnLoopback(int backlog, uint16_t& port);
