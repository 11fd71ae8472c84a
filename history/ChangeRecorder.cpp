#include "history/ChangeRecorder.h"

#include "history/HistoryAppend.h"

namespace {

std::optional<DeviceSettings> recordable(std::optional<DeviceSettings> settings) {
    return settings && settingsRecordable(*settings) ? settings : std::nullopt;
}

} // namespace

std::optional<QString> ChangeRecorder::begin() {
    if (location_.off) {
        return std::nullopt;
    }
    record_.before = recordable(record_.before);
    record_.result = HistoryResult::Started;
    record_.sent = 0;
    record_.saved = false;
    record_.after.reset();
    HistoryRecord line = record_;
    return appendHistoryRecord(location_, line);
}

std::optional<QString> ChangeRecorder::finish(HistoryResult result, qint64 sent, bool saved,
                                              std::optional<DeviceSettings> after) {
    if (location_.off) {
        return std::nullopt;
    }
    HistoryRecord line = record_;
    line.time = historyTimeNow();
    line.result = result;
    line.sent = std::min(sent, line.planned);
    line.saved = saved;
    line.after = recordable(std::move(after));
    return appendHistoryRecord(location_, line);
}
