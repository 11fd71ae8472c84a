#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sim {

// Writes every command the device receives to a file, one line each:
//   <seconds since the simulator was created, six decimals> "<command>"
// The command is the text between two carriage returns in C escape notation
// (\\, \", \r, \n, \t, and \xNN with exactly two hex digits for other
// bytes outside printable ASCII), so that the
// exact bytes can be rebuilt: every quoted text followed by one carriage
// return. An empty command (a lone carriage return) is written as "". Bytes
// still waiting for their carriage return when the simulator stops end the
// file as one line with the suffix " unterminated".
class Transcript {
public:
    Transcript() = default;
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Starts a new file; false when it cannot be created.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    void write(double seconds, std::string_view command, bool terminated = true);

private:
    std::FILE* file_ = nullptr;
};

// The C escape notation used in the transcript.
std::string escapeBytes(std::string_view bytes);

} // namespace sim
