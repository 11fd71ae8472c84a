// Every reply parser of the protocol on arbitrary text, as a device might send
// it: each result is checked against the C library's own conversions where
// those are defined, and a target must stay untouched when nothing is parsed.
#include "device/Protocol.h"
#include "fuzz/Invariant.h"
#include "fuzz/ScanReference.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kUntouched = 0xA5A5A5A5u;
constexpr double kUntouchedDouble = -12345.5;
// A version word has at most 15 characters, as its buffer holds 16 bytes.
constexpr size_t kVersionWordMax = 15;

// Bit for bit, so that a NaN equals the same NaN.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void checkIntegerReply(const char* text) {
    const scanreference::IntScan expected = scanreference::scanInt(text);
    int32_t value = static_cast<int32_t>(kUntouched);
    const bool parsed = protocol::parseInt(text, value);
    requireInvariant(parsed == expected.matched, "parseInt finds a number iff one starts the text",
                     text);
    requireInvariant(static_cast<uint32_t>(value) == (parsed ? expected.value : kUntouched),
                     "parseInt gives the low 32 bits, or leaves its target untouched", text);

    int32_t again = 0;
    requireInvariant(protocol::parseInt(text, again) == parsed && (!parsed || again == value),
                     "parseInt is deterministic", text);

    uint32_t unsignedValue = kUntouched;
    requireInvariant(protocol::parseUnsigned(text, unsignedValue) == parsed &&
                         unsignedValue == static_cast<uint32_t>(value),
                     "parseUnsigned gives the signed value modulo 2^32", text);

    int libraryValue = 0;
    const int converted = std::sscanf(text, "%d", &libraryValue);
    if (!expected.matched) {
        requireInvariant(converted != 1, "sscanf %d finds no number either", text);
    } else if (expected.fitsInt32) {
        requireInvariant(converted == 1 && libraryValue == value,
                         "parseInt agrees with sscanf %d within the 32-bit range", text);
    }
}

void checkTwoIntegerReply(const char* text) {
    const scanreference::IntScan first = scanreference::scanInt(text);
    const scanreference::IntScan second =
        first.matched ? scanreference::scanInt(first.end) : scanreference::IntScan{};
    const int expectedCount = first.matched ? (second.matched ? 2 : 1) : 0;

    uint32_t a = kUntouched;
    uint32_t b = kUntouched;
    const int count = protocol::parseTwoUnsigned(text, a, b);
    requireInvariant(count == expectedCount, "parseTwoUnsigned counts the numbers found", text);
    requireInvariant(a == (first.matched ? first.value : kUntouched) &&
                         b == (second.matched ? second.value : kUntouched),
                     "parseTwoUnsigned sets exactly the targets it counts", text);

    const bool libraryDefined =
        !first.matched || (first.fitsInt32 && (!second.matched || second.fitsInt32));
    if (libraryDefined) {
        int x = 0;
        int y = 0;
        const int converted = std::sscanf(text, "%d %d", &x, &y);
        requireInvariant((converted < 0 ? 0 : converted) == count &&
                             (count < 1 || x == static_cast<int32_t>(a)) &&
                             (count < 2 || y == static_cast<int32_t>(b)),
                         "parseTwoUnsigned agrees with sscanf %d %d", text);
    }
}

// A plain decimal number (digits, sign and point only, not followed by what
// could continue a number) is read alike by every "%lf" and by strtod.
bool isPlainDecimal(const char* start, const char* end) {
    for (const char* p = start; p < end; ++p) {
        if (std::strchr("+-.0123456789", *p) == nullptr) {
            return false;
        }
    }
    const unsigned char next = static_cast<unsigned char>(*end);
    return end != start && !std::isalnum(next) && next != '.' && next != '+' && next != '-';
}

void checkTimeBaseReply(const char* text) {
    double value = kUntouchedDouble;
    const bool parsed = protocol::parseTimeBase(text, value);
    requireInvariant(parsed || sameBits(value, kUntouchedDouble),
                     "parseTimeBase leaves its target untouched without a number", text);

    double again = 0.0;
    requireInvariant(protocol::parseTimeBase(text, again) == parsed &&
                         (!parsed || sameBits(again, value)),
                     "parseTimeBase is deterministic", text);

    const char* start = text;
    while (std::isspace(static_cast<unsigned char>(*start))) {
        ++start;
    }
    if (parsed) {
        requireInvariant(*start != '\0' && std::strchr("+-.0123456789iInN", *start) != nullptr,
                         "parseTimeBase only finds a number where one can start", text);
    }
    char* end = nullptr;
    const double reference = std::strtod(start, &end);
    if (isPlainDecimal(start, end)) {
        requireInvariant(parsed && sameBits(value, reference),
                         "parseTimeBase reads a plain decimal with \".\" as strtod does", text);
    }
}

// "%s %s %s %s" as the C library splits words: four words, none of 16
// characters or more, else 0.0; the fourth cut at its first comma, then atof.
double referenceFirmwareVersion(const char* line) {
    const char* p = line;
    std::string fourth;
    for (int word = 0; word < 4; ++word) {
        int begin = 0;
        int end = 0;
        std::sscanf(p, " %n%*s%n", &begin, &end);
        if (end == 0 || static_cast<size_t>(end - begin) > kVersionWordMax) {
            return 0.0;
        }
        if (word == 3) {
            fourth.assign(p + begin, static_cast<size_t>(end - begin));
        }
        p += end;
    }
    return std::atof(fourth.substr(0, fourth.find(',')).c_str());
}

void checkVersionReply(const char* text) {
    const double version = protocol::parseFirmwareVersion(text);
    requireInvariant(sameBits(version, referenceFirmwareVersion(text)),
                     "parseFirmwareVersion reads the fourth of four short words", text);
    requireInvariant(sameBits(version, protocol::parseFirmwareVersion(text)),
                     "parseFirmwareVersion is deterministic", text);
    requireInvariant(protocol::identifiesDevice(text) ==
                         (std::strstr(text, protocol::kProductName) != nullptr),
                     "identifiesDevice iff the product name occurs", text);
    requireInvariant(
        !protocol::showsKeyModeSelector(version) || protocol::exchangesKeyMode(version),
        "a firmware that shows the key-mode selector also exchanges the key mode", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly as long as the text and its terminator, so that reading past the
    // terminator is caught.
    const std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';

    checkIntegerReply(text.get());
    checkTwoIntegerReply(text.get());
    checkTimeBaseReply(text.get());
    checkVersionReply(text.get());
    return 0;
}
