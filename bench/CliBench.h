#pragma once

#include "bench/Figure.h"

#include <QString>

#include <vector>

struct CliBenchOptions {
    int runs = 10;
    int latencyMs = 2;
    int baud = 115200;
    // The nolvane-cli to start.
    QString cli;
};

// nolvane-cli started as a child process against simulated devices in this
// process, paced at the baud rate with the given latency, each behind its
// COM name in a private NOLVANE_DEVICE_DIR: `show` from start to exit against
// its wire floor, `ports` over 16 devices and 24 other ports and `apply --all`
// on 8 devices each against the same command on one device, and the time from
// the process start to its first byte on the wire.
std::vector<Figure> measureCli(const CliBenchOptions& options);
