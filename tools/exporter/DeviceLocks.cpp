#include "exporter/DeviceLocks.h"

DeviceLocks::Hold DeviceLocks::acquire(const QString& device, Clock::time_point deadline) {
    std::shared_ptr<std::timed_mutex> mutex;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        std::shared_ptr<std::timed_mutex>& entry = devices_[device];
        if (!entry) {
            entry = std::make_shared<std::timed_mutex>();
        }
        mutex = entry;
    }
    if (!mutex->try_lock_until(deadline)) {
        return Hold();
    }
    return Hold(std::move(mutex));
}
