#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

// The exporter's own hold on each device, so that two probes of one device
// never interleave on the wire: the second waits for the first. A device is
// named as the survey tells devices apart (deviceOf), so that two COM numbers
// leading to one device share its hold.
class DeviceLocks {
public:
    using Clock = std::chrono::steady_clock;

    // A held device, released when it goes.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(std::shared_ptr<std::timed_mutex> mutex) : mutex_(std::move(mutex)) {}
        Hold(Hold&&) = default;
        Hold& operator=(Hold&&) = default;
        ~Hold() {
            if (mutex_) {
                mutex_->unlock();
            }
        }
        bool held() const { return mutex_ != nullptr; }

    private:
        std::shared_ptr<std::timed_mutex> mutex_;
    };

    // Waits until the device is free or the deadline passes; an empty hold
    // when it passed.
    Hold acquire(const QString& device, Clock::time_point deadline);

private:
    std::mutex mutex_;
    std::map<QString, std::shared_ptr<std::timed_mutex>> devices_;
};
