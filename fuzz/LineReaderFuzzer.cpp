// The line reader over a real pseudo-terminal. Each input chooses a maximum
// line length (its first byte) and a byte stream (the rest: long lines, lone
// carriage returns, NULs, bytes of 0x80 and above). The stream and a closing
// carriage return are written to the terminal's master side, which plays the
// device; the serial channel, opened once on the other side, then reads lines
// until every byte is accounted for.
#include "fuzz/Invariant.h"
#include "serial/SerialLink.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The line lengths of the protocol's reply buffers.
constexpr int32_t kMaxCounts[] = {15, 31, 63};
// The stream and its closing carriage return must fit the terminal's input
// queue (4095 bytes), so that all of it is waiting before the first read and
// no line ends by the reader's gap bound; longer streams are cut.
constexpr size_t kMaxStream = 4000;
// COM9 is ttyUSB0 below the device directory.
constexpr int32_t kPortNumber = 9;
// The terminal hands written bytes to its input queue within microseconds;
// this bound only turns a lost byte into a finding instead of a hang.
constexpr long kDeliveryBoundNs = 5'000'000'000L;
constexpr long kDeliveryPollNs = 20'000L;

QCoreApplication* application = nullptr;
// The channel under test, for the whole run.
SerialLink* channel = nullptr;
int masterFd = -1;
int deviceFd = -1;
std::string directory;
std::string linkPath;

[[noreturn]] void setUpFailed(const char* what) {
    std::perror(what);
    std::exit(1);
}

// Closes the channel and ends the application object while Qt is whole, then
// removes the device directory.
void tearDown() {
    delete channel;
    channel = nullptr;
    delete application;
    application = nullptr;
    ::unlink(linkPath.c_str());
    ::rmdir(directory.c_str());
    ::close(deviceFd);
    ::close(masterFd);
}

long nowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

int queuedBytes() {
    int queued = 0;
    int result = 0;
    do {
        result = ::ioctl(deviceFd, FIONREAD, &queued);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        setUpFailed("FIONREAD");
    }
    return queued;
}

void writeToDevice(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(masterFd, bytes.data() + done, bytes.size() - done);
        // libFuzzer's timeout alarm interrupts a write that waits for room.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            setUpFailed("write to the terminal");
        }
        done += static_cast<size_t>(written);
    }
}

// Waits until the whole stream sits in the terminal's input queue.
void awaitDelivery(size_t count) {
    const long deadline = nowNs() + kDeliveryBoundNs;
    while (static_cast<size_t>(queuedBytes()) < count) {
        requireInvariant(nowNs() < deadline, "the terminal delivers every written byte", "");
        const timespec pause{0, kDeliveryPollNs};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    application = new QCoreApplication(qtArgc, qtArgv);
    channel = new SerialLink;

    if (::openpty(&masterFd, &deviceFd, nullptr, nullptr, nullptr) != 0) {
        setUpFailed("openpty");
    }
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                          "/nolvane-line-reader-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        setUpFailed("mkdtemp");
    }
    directory = pattern;
    linkPath = directory + "/ttyUSB0";
    if (::symlink(::ptsname(masterFd), linkPath.c_str()) != 0) {
        setUpFailed("symlink");
    }
    ::setenv("NOLVANE_DEVICE_DIR", directory.c_str(), 1);
    std::atexit(&tearDown);
    if (!serialOpen(*channel, kPortNumber)) {
        std::fprintf(stderr, "cannot open %s: %s\n", linkPath.c_str(),
                     qPrintable(channel->lastOpenFailure().error));
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int32_t maxCount = kMaxCounts[data[0] % std::size(kMaxCounts)];
    std::string stream(reinterpret_cast<const char*>(data + 1), std::min(size - 1, kMaxStream));
    stream.push_back('\r');

    writeToDevice(stream);
    awaitDelivery(stream.size());

    std::string rebuilt;
    size_t consumed = 0;
    while (consumed < stream.size()) {
        requireInvariant(serialWaitForData(*channel), "every byte of the stream reaches the reader",
                         "");
        // Exactly the maximum and the terminator, so that a write beyond is caught.
        const std::unique_ptr<char[]> line(new char[static_cast<size_t>(maxCount) + 1]);
        std::memset(line.get(), 'X', static_cast<size_t>(maxCount) + 1);
        const int32_t count = serialReadLine(*channel, line.get(), maxCount);
        requireInvariant(count >= 0 && count <= maxCount, "a line never exceeds its maximum", "");
        requireInvariant(line[static_cast<size_t>(count)] == '\0', "a line is terminated", "");
        requireInvariant(std::memchr(line.get(), '\r', static_cast<size_t>(count)) == nullptr,
                         "a line never holds a carriage return", line.get());
        rebuilt.append(line.get(), static_cast<size_t>(count));
        // A line shorter than the maximum ended at a carriage return, which
        // the reader consumed; a full one leaves the rest for the next read.
        if (count < maxCount) {
            rebuilt.push_back('\r');
            consumed += static_cast<size_t>(count) + 1;
        } else {
            consumed += static_cast<size_t>(count);
        }
    }
    requireInvariant(rebuilt == stream, "the lines and their carriage returns are the stream",
                     rebuilt.c_str());
    requireInvariant(channel->isOpen() && !channel->portLost(), "the port stays open", "");
    requireInvariant(channel->port()->bytesAvailable() == 0 && queuedBytes() == 0,
                     "nothing is left after the stream", "");
    return 0;
}
