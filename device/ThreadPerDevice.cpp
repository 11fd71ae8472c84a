#include "device/ThreadPerDevice.h"

#include <QThread>

#include <memory>
#include <vector>

void runThreadPerDevice(size_t count, const std::function<void(size_t)>& work) {
    // QThreads without an event loop: the port's blocking waits need no loop,
    // but its notifiers want a thread that Qt started.
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&work, i] { work(i); }));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread>& thread : threads) {
        thread->wait();
    }
}
