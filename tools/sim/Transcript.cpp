#include "sim/Transcript.h"

#include "sim/NumberText.h"

#include <array>

namespace sim {

Transcript::~Transcript() {
    close();
}

bool Transcript::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "we");
    return file_ != nullptr;
}

void Transcript::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void Transcript::write(double seconds, std::string_view command, bool terminated) {
    if (!file_) {
        return;
    }
    const std::string text = escapeBytes(command);
    std::fprintf(file_, "%s \"%s\"%s\n", formatReal(seconds).c_str(), text.c_str(),
                 terminated ? "" : " unterminated");
    // Tests read the file while the simulator runs.
    std::fflush(file_);
}

std::string escapeBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", static_cast<unsigned>(byte));
            text += hex.data();
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace sim
