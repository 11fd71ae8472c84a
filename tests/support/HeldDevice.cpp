#include "support/HeldDevice.h"

#include "serial/SerialLink.h"

HeldDevice::HeldDevice(std::function<bool(SerialLink&)> open, int forMs, bool letGo) {
    holder_.reset(QThread::create([this, open = std::move(open), forMs, letGo] {
        SerialLink link;
        held_ = open(link) ? 1 : -1;
        QThread::msleep(static_cast<unsigned long>(forMs));
        while (!letGo && !ending_) {
            QThread::msleep(10);
        }
        serialClose(link);
    }));
    holder_->start();
    // The caller asks for the device only once the holder has it.
    while (held_ == 0) {
        QThread::msleep(1);
    }
}

HeldDevice::~HeldDevice() {
    ending_ = true;
    holder_->wait();
}
