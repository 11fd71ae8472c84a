#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct AppContext;

// The change history of the window's port, as its History dialog shows it:
// a row per record, oldest first, each text already made safe to show.
struct HistoryRow {
    QString time;
    QString user;
    QString program;
    QString action;
    QString result;
    // A line for each setting changed, old and new.
    QString changes;
};

struct PortHistory {
    // At most kShownHistoryRows, the newest.
    std::vector<HistoryRow> rows;
    // Why the history could not be read (or is off), in the window's
    // language; empty when it was read.
    QString problem;
    // Lines that are no records, left out.
    int64_t skipped = 0;
    // This port's records left out as older than the newest
    // kShownHistoryRows.
    int64_t older = 0;
};

inline constexpr size_t kShownHistoryRows = 10000;

// This port's records: those whose port is the window's COM number or whose
// device is the one it leads to. The history is read as a stream.
PortHistory portHistory(const AppContext& ctx);
