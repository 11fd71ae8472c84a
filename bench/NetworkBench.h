#pragma once

#include "bench/Figure.h"
#include "bench/WindowBench.h"

#include <vector>

// The real window (offscreen) connecting and polling the simulated device
// through ser2net on the loopback interface, raw TCP and RFC 2217, beside the
// same through the device's pseudo-terminal, all in one run and each held
// against its wire floor. ser2net (Debian package ser2net) is started here;
// without it the figures say so and are left out.
std::vector<Figure> measureNetwork(const WindowBenchOptions& options);
