#pragma once

#include <optional>
#include <string>

// The far end of a simulated device as a plain terminal program sees it: the
// port opened with POSIX calls in raw mode, bytes written and read as they
// are. It shares nothing with the tool's serial layer, so simulator tests do
// not depend on it.
class PlainTerminal {
public:
    PlainTerminal() = default;
    ~PlainTerminal();
    PlainTerminal(const PlainTerminal&) = delete;
    PlainTerminal& operator=(const PlainTerminal&) = delete;

    // Opens the port; with `makeRaw` false the line settings are left as the
    // port has them, as a program that does not configure the line would.
    bool open(const std::string& path, bool makeRaw = true);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    bool write(const std::string& bytes);
    // The bytes up to the next carriage return, without it; nothing when no
    // carriage return came within the timeout (the bytes read stay buffered).
    std::optional<std::string> readLine(int timeoutMs = 2000);
    // Exactly `count` bytes, or nothing when they did not come in time.
    std::optional<std::string> readBytes(std::size_t count, int timeoutMs = 2000);
    // Whatever has come, waiting until no byte has come for `quietMs`.
    std::string readUntilQuiet(int quietMs = 100);
    // Writes "\r<command>\r" and reads one line, as the tool's query does.
    std::optional<std::string> query(const std::string& command, int timeoutMs = 2000);

    // Whether a byte waits, or the other end has hung up, within the timeout.
    bool waitReadable(int timeoutMs);
    // True when the other end is gone: a read reports hang-up or an error.
    bool peerGone(int timeoutMs = 2000);

private:
    bool fill(int timeoutMs);

    int fd_ = -1;
    std::string buffer_;
};
