#pragma once

#include "bench/Figure.h"

#include <QString>

#include <vector>

struct ExporterBenchOptions {
    int runs = 10;
    int latencyMs = 2;
    int baud = 115200;
    int idleSeconds = 10;
    QString exporter;
    QString cli;
    // A nolvane-cli to compare the busy refusals with (one from before the
    // open waited for a held device); empty for none.
    QString cliBefore;
};

// nolvane-exporter started as a child process against paced simulated
// devices in this process, each behind its COM name in a private
// NOLVANE_DEVICE_DIR: one probe over HTTP against the wire floor of its
// exchanges, 40 probes at once against one, /sd against `nolvane-cli ports`
// on the same 40 ports, its memory and processor time while nobody scrapes,
// and how often `nolvane-cli --all diff` over 8 devices finds one busy while
// each is probed every second (also for the nolvane-cli of cliBefore).
std::vector<Figure> measureExporter(const ExporterBenchOptions& options);
