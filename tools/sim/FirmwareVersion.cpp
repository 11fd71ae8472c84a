#include "sim/FirmwareVersion.h"

#include "sim/NumberText.h"

#include <sstream>

namespace sim {

double firmwareVersionOf(const std::string& versionReply) {
    std::istringstream words(versionReply);
    std::string word;
    for (int index = 0; index < 4; ++index) {
        if (!(words >> word)) {
            return 0.0;
        }
    }
    std::size_t length = 0;
    bool point = false;
    while (length < word.size()) {
        const char c = word[length];
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            break;
        }
        ++length;
    }
    return parseReal(word.substr(0, length)).value_or(0.0);
}

bool keyModeSupportedBy(const std::string& versionReply) {
    return firmwareVersionOf(versionReply) > 1.06;
}

} // namespace sim
