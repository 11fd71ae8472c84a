#include "device/Protocol.h"

#include "serial/SerialLink.h"
#include "settings/BoundedFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace protocol {

namespace {

// The version reply's words are read into buffers of this size, so a word may
// have at most 15 characters.
constexpr size_t kVersionWordSize = 16;
// The save reply is read like a connection reply, at most 63 characters.
constexpr int32_t kSaveReplyMaxChars = 63;

// White space as "%d" and "%s" skip it in the "C" locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One "%d" conversion: white space, an optional sign, at least one digit.
// Returns the position after the digits, or nullptr when no number starts the
// text. The digits accumulate modulo 2^32 in unsigned arithmetic, so any
// length of digits has a defined result: the low 32 bits of the true value.
const char* scanInt(const char* text, uint32_t& value) {
    const char* p = text;
    while (isSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!isDigit(*p)) {
        return nullptr;
    }
    uint32_t magnitude = 0;
    while (isDigit(*p)) {
        magnitude = magnitude * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    value = negative ? 0u - magnitude : magnitude;
    return p;
}

// A cut command would end without its carriage return, so the device would
// run it together with the next command; such a text is never written.
int32_t writeAll(SerialLink& link, const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0 || text[0] != '\r' || text[length - 1] != '\r') {
        return 0;
    }
    return serialWrite(link, text, static_cast<int32_t>(length));
}

} // namespace

bool formatCommand(char* buffer, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool fits;
    boundedFormatArgs(buffer, size, fmt, args, fits);
    va_end(args);
    return fits;
}

void writeText(SerialLink& link, const char* text) {
    writeAll(link, text);
}

namespace {

// Reads the reply to a query just written: whether a whole line came, and
// how many bytes it holds.
bool readReply(SerialLink& link, char* reply, int maxChars, size_t* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (!serialWaitForData(link)) {
        return false;
    }
    const int32_t count = serialReadLine(link, reply, maxChars);
    if (count == kLineNotEnded) {
        return false;
    }
    if (length != nullptr) {
        *length = static_cast<size_t>(count);
    }
    return true;
}

} // namespace

bool exchangeInPlace(SerialLink& link, char* buffer, int maxChars, size_t* length) {
    serialDiscardInput(link);
    writeAll(link, buffer);
    return readReply(link, buffer, maxChars, length);
}

bool exchange(SerialLink& link, const char* command, char* reply, int maxChars, size_t* length) {
    // The reply buffer holds a terminated text whatever happens below.
    reply[0] = '\0';
    serialDiscardInput(link);
    writeAll(link, command);
    return readReply(link, reply, maxChars, length);
}

void send(SerialLink& link, const char* command) {
    writeAll(link, command);
}

bool save(SerialLink& link) {
    serialDiscardInput(link);
    writeAll(link, kSave);
    if (!serialWaitForData(link)) {
        return false;
    }
    char reply[kSaveReplyMaxChars + 1];
    return serialReadLine(link, reply, kSaveReplyMaxChars) != kLineNotEnded;
}

void drainTerminator(SerialLink& link) {
    writeAll(link, kTerminator);
    serialDiscardInput(link);
}

bool parseInt(const char* text, int32_t& out) {
    uint32_t value = 0;
    if (text == nullptr || scanInt(text, value) == nullptr) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool parseUnsigned(const char* text, uint32_t& out) {
    uint32_t value = 0;
    if (text == nullptr || scanInt(text, value) == nullptr) {
        return false;
    }
    out = value;
    return true;
}

int parseTwoUnsigned(const char* text, uint32_t& first, uint32_t& second) {
    uint32_t value = 0;
    const char* rest = text == nullptr ? nullptr : scanInt(text, value);
    if (rest == nullptr) {
        return 0;
    }
    first = value;
    // The blank between the two conversions matches any white space, also
    // none, and the second conversion skips white space itself.
    if (scanInt(rest, value) == nullptr) {
        return 1;
    }
    second = value;
    return 2;
}

bool parseTimeBase(const char* text, double& out) {
    if (text == nullptr) {
        return false;
    }
    double value = 0.0;
    int converted;
    {
        const CNumericScope numeric;
        converted = std::sscanf(text, "%lf", &value);
    }
    if (converted != 1) {
        return false;
    }
    out = value;
    return true;
}

double parseFirmwareVersion(const char* line) {
    if (line == nullptr) {
        return 0.0;
    }
    // Only the fourth word is kept; a missing word, or a word too long for its
    // 16-byte buffer among the first four, leaves it empty.
    char fourth[kVersionWordSize] = {};
    const char* p = line;
    for (int word = 0; word < 4; ++word) {
        while (isSpace(*p)) {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && !isSpace(*p)) {
            ++p;
        }
        const size_t length = static_cast<size_t>(p - start);
        if (length == 0 || length >= kVersionWordSize) {
            return 0.0;
        }
        if (word == 3) {
            std::memcpy(fourth, start, length);
        }
    }
    if (char* comma = std::strchr(fourth, ',')) {
        *comma = '\0';
    }
    const CNumericScope numeric;
    return std::strtod(fourth, nullptr);
}

bool identifiesDevice(const char* line) {
    return line != nullptr && std::strstr(line, kProductName) != nullptr;
}

bool exchangesKeyMode(double firmwareVersion) {
    return firmwareVersion > 1.06;
}

bool showsKeyModeSelector(double firmwareVersion) {
    return firmwareVersion >= 1.07;
}

} // namespace protocol
