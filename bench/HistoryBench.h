#pragma once

#include "bench/Figure.h"

#include <QString>

#include <vector>

// The change history at 100 000 records: one append (locked, the last line
// found from the file's end, synced) against the same append to a short
// history, the verification of the whole chain and a read of every record in
// process, with the memory they took; then, where cli is a nolvane-cli,
// history, history --json and history --verify as the operator runs them,
// their time and peak memory, at 100 000 records and at 1 000 000 (some
// 700 MB), so that a memory that grew with the file would show.
std::vector<Figure> measureHistory(int runs, const QString& cli);
