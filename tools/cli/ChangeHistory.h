#pragma once

#include "cli/DeviceSession.h"
#include "history/ChangeRecorder.h"

#include <functional>
#include <optional>

// The change history of one change that a command makes on one device: the
// record before anything is sent, the outcome after. The command calls
// begin() just before its first command that changes the device, tells what
// happened on the way (sent, saved, after), and hands its exit status to
// finish(); with --no-history or NOLVANE_HISTORY=off nothing is written.
class PendingChange {
public:
    // before: the settings the device held, where the command read them
    // whole and valid.
    PendingChange(const CommandContext& context, const DeviceSession& session, HistoryAction action,
                  std::optional<DeviceSettings> before);

    // Writes the record before the change. kDone, or the failure said
    // ("COM9: change history not written: REASON; nothing sent") and
    // kUsageError: the command must then send nothing.
    int begin(qint64 planned);
    void sent(qint64 count) { sent_ = count; }
    void saved() { saved_ = true; }
    void after(const DeviceSettings& settings) { after_ = settings; }

    // Writes the outcome that the command's exit status says and returns
    // the status, at least kOutputFailed when the outcome was not written.
    int finish(int status);

private:
    const CommandContext& context_;
    const Target& target_;
    ChangeRecorder recorder_;
    bool begun_ = false;
    qint64 sent_ = 0;
    bool saved_ = false;
    std::optional<DeviceSettings> after_;
};

// A device command of one step (save, start, stop, zero, factory-reset) with
// its change recorded around it: the record before it with one command
// planned, the outcome after it by the status it returns (the command
// counted as sent when the device was reached: done or not taken; saved
// after a save that was done; the settings read back after a factory reset
// that reached the device). What the device held before is recorded where the reading
// read it whole and valid; a factory reset, which reads only the
// identification, reads it first for the record.
using DeviceAction = std::function<int(DeviceSession&)>;
DeviceAction recorded(const CommandContext& context, HistoryAction action, Reading reading,
                      DeviceAction body);

// The device's settings when a reading read them whole and every reply was
// a valid value of its field; nothing otherwise.
std::optional<DeviceSettings> settingsRead(const device::Configuration& configuration);

// Whether a record concerns the port: the name given or the device reached.
bool recordConcerns(const HistoryRecord& record, const Target& target);

// A change of the history as restore needs it: its record before the change
// and, where one was written, its outcome.
struct RecordedChange {
    HistoryRecord started;
    std::optional<HistoryRecord> outcome;
};

// The change id, or with an empty id the last change of the target's
// settings, read from the history as a stream. Lines that are no record are
// passed over (history --verify names them). Nothing, said, with
// kInvalidDocument in status when the history holds no such change, and
// with kUsageError when it is off or cannot be read.
std::optional<RecordedChange> findChange(const CommandContext& context, const Target& target,
                                         const QString& id, int& status);
