#pragma once

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class SerialLink;

// A device that another open holds, on a thread of its own as another
// program's open would be: for `forMs` and then let go, or for as long as the
// object lives when `letGo` is false.
class HeldDevice {
public:
    HeldDevice(std::function<bool(SerialLink&)> open, int forMs, bool letGo);
    ~HeldDevice();
    HeldDevice(const HeldDevice&) = delete;
    HeldDevice& operator=(const HeldDevice&) = delete;

    // Whether the holder's open succeeded; known once the object is made.
    bool held() const { return held_ == 1; }

private:
    std::atomic<int> held_{0};
    std::atomic<bool> ending_{false};
    std::unique_ptr<QThread> holder_;
};
