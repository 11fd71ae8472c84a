#pragma once

#include "history/ChangeRecorder.h"

#include <optional>

struct AppContext;
class MainView;

// The window's changes in the change history: the record before the change
// and its outcome after, for the connected port, with the settings the
// window last read from the device as what it held before.

// Writes the record before a change of planned commands. When it cannot be
// written the operator is asked whether to change the device without a
// record (default: no): nothing comes back then when the answer is no, and
// the change must not be made; a recorder that writes nothing when it is
// yes.
std::optional<ChangeRecorder> beginChange(const AppContext& ctx, MainView& view,
                                          HistoryAction action, qint64 planned);

// Writes the change's outcome; a failure is reported to the operator.
void finishChange(const AppContext& ctx, MainView& view, ChangeRecorder& change,
                  HistoryResult result, qint64 sent, bool saved,
                  std::optional<DeviceSettings> after = std::nullopt);

// Writes the outcome of a change of one command: done where the port was
// still there to take it, failed with nothing sent where it was lost or
// closed before or while the command went out.
void finishOneCommand(const AppContext& ctx, MainView& view, ChangeRecorder& change);

// A change of one command (zero, start, stop, the device type), recorded
// around it; false when the operator chose not to make it without a record.
template <typename Change>
bool recordedChange(const AppContext& ctx, MainView& view, HistoryAction action, Change&& change) {
    std::optional<ChangeRecorder> recorder = beginChange(ctx, view, action, 1);
    if (!recorder) {
        return false;
    }
    change();
    finishOneCommand(ctx, view, *recorder);
    return true;
}
