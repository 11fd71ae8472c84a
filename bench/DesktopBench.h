#pragma once

#include "bench/Figure.h"

#include <QString>
#include <vector>

struct DesktopBenchOptions {
    int runs = 5;
    int idleSeconds = 60;
    int latencyMs = 2;
    QString tool;      // the nolvane-config executable
    QString simulator; // the nolvane-sim executable
    QString reference = QStringLiteral("cutecom");
};

// The real programs on a private Xvfb server, the simulated device in a
// process of its own: start-up to the window shown and resident memory, for
// nolvane-config and the reference program alike; nolvane-config's resident
// memory after connecting; and its processor time while connected and polling
// with its own timer for idleSeconds.
std::vector<Figure> measureDesktop(const DesktopBenchOptions& options);
