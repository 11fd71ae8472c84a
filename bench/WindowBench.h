#pragma once

#include "bench/Figure.h"

#include <vector>

struct WindowBenchOptions {
    int runs = 10;
    int latencyMs = 2;
    int baud = 115200;
};

// The real window (offscreen) against a simulated device in this process,
// paced at the baud rate with the given latency: the connect from the port
// selection to the end of the read-back, one poll cycle, and one poll cycle
// of a silent device with the processor time it costs. Each figure is held
// against its wire floor or, for the silent device, the serial layer's bound.
std::vector<Figure> measureWindow(const WindowBenchOptions& options);
