#pragma once

#include "Figure.h"

#include <vector>

// The change history at 100 000 records: one append (locked, the last line
// found from the file's end, synced), the verification of the whole chain
// and a read of every record, with the memory the read and the
// verification took beyond what the process held before.
std::vector<Figure> measureHistory(int runs);
