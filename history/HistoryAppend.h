#pragma once

#include "history/HistoryLocation.h"
#include "history/HistoryRecord.h"

#include <QString>

#include <optional>

// Appends the record as one line to the history at location and makes it
// durable (written and synced) before it returns. The append holds an
// exclusive lock on the file, so that appends of several processes never
// interleave, and reads only the file's last line, from its end, for the
// chain: it fills the record's prev. A last line without its line end (an
// append that a crash cut short) gets one first, so that the new record
// starts a line of its own. A failed write is taken back to the size the
// file had, so that no half record is left; the file is otherwise never
// rewritten.
//
// Returns why the record was not written, in English: a file that is no
// regular file, cannot be opened or created, stays locked by another
// process longer than kHistoryLockWaitMs, ends in a line longer than
// kMaxHistoryLineBytes (no history), or whose write or sync failed (a full
// disk, a file size limit). Nothing when the record is in the file.
inline constexpr int kHistoryLockWaitMs = 10000;
std::optional<QString> appendHistoryRecord(const HistoryLocation& location, HistoryRecord& record);
