#include "device/ThreadPerDevice.h"

#include "serial/OpenFilesLimit.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

void runThreadPerDevice(size_t count, const std::function<void(size_t)>& work, size_t atOnce) {
    const size_t threadCount = std::min(count, atOnce > 0 ? atOnce : devicesAtOnce());
    std::atomic<size_t> next{0};
    // QThreads without an event loop: the port's blocking waits need no loop,
    // but its notifiers want a thread that Qt started. Each thread takes the
    // next device as it ends one, with that device's own channel.
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back(QThread::create([&work, &next, count] {
            for (size_t i = next++; i < count; i = next++) {
                work(i);
            }
        }));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread>& thread : threads) {
        thread->wait();
    }
}
