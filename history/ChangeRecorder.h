#pragma once

#include "history/HistoryLocation.h"
#include "history/HistoryRecord.h"

#include <QString>

#include <optional>

// The two records of one change: begin() before anything is sent (result
// "started"), finish() after it with its outcome, both with the same id.
// Each front-end fills in what it knows of the device and calls these; with
// the history off (NOLVANE_HISTORY=off, or the front-end told to go without)
// both write nothing and succeed.
class ChangeRecorder {
public:
    ChangeRecorder(HistoryLocation location, HistoryRecord record)
        : location_(std::move(location)), record_(std::move(record)) {}

    // The record to fill in before begin().
    HistoryRecord& record() { return record_; }
    bool off() const { return location_.off; }

    // Writes the started record; why it failed, or nothing. The change must
    // not be made when it failed.
    std::optional<QString> begin();
    // Writes the outcome; why it failed, or nothing.
    std::optional<QString> finish(HistoryResult result, qint64 sent, bool saved,
                                  std::optional<DeviceSettings> after);

private:
    HistoryLocation location_;
    HistoryRecord record_;
};
