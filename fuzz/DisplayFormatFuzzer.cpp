// The bounded display and command formatting with arbitrary numbers: any
// double (NaN, infinities, 1e308, denormals) as time base or seconds, any
// 32-bit unit count, into buffers of 1 to 64 bytes. Each text must be
// terminated within its buffer and be the start of the whole text, with "."
// as the decimal separator.
//
// Input: time base (8 bytes), seconds (8), unit count (4), buffer size (1);
// missing bytes count as zero.
#include "device/Protocol.h"
#include "fuzz/Invariant.h"
#include "fuzz/ScanReference.h"
#include "settings/BoundedFormat.h"
#include "settings/SettingsModel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t kInputSize = 8 + 8 + 4 + 1;
constexpr size_t kLargestBuffer = 64;
// "x %.1f s = %.1f s" of two numbers of 1e308 takes about 640 characters.
constexpr size_t kWholeTextSize = 1024;

// Checks one bounded text against the same text formatted without bound.
template <typename Format> void checkBounded(size_t size, const char* what, Format formatInto) {
    char whole[kWholeTextSize];
    formatInto(whole, sizeof whole);
    // Exactly the buffer's size, so that a write beyond it is caught.
    const std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), 'X', size);
    formatInto(buffer.get(), size);
    const size_t length = strnlen(buffer.get(), size);
    requireInvariant(length < size, what, whole);
    requireInvariant(std::string(whole).compare(0, length, buffer.get()) == 0 &&
                         (length == size - 1 || length == std::strlen(whole)),
                     what, whole);
    requireInvariant(std::strchr(whole, ',') == nullptr, what, whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t input[kInputSize] = {};
    std::memcpy(input, data, size < kInputSize ? size : kInputSize);
    double timeBase = 0.0;
    double seconds = 0.0;
    uint32_t units = 0;
    std::memcpy(&timeBase, input, 8);
    std::memcpy(&seconds, input + 8, 8);
    std::memcpy(&units, input + 16, 4);
    const size_t bufferSize = 1 + input[20] % kLargestBuffer;
    const int32_t signedUnits = static_cast<int32_t>(units);

    for (const size_t size : {bufferSize, kLargestBuffer}) {
        checkBounded(
            size, "formatDuration is bounded, terminated and uses \".\"",
            [&](char* buffer, size_t bytes) { formatDuration(buffer, bytes, timeBase, seconds); });
        checkBounded(size, "formatUnsignedDuration is bounded, terminated and uses \".\"",
                     [&](char* buffer, size_t bytes) {
                         formatUnsignedDuration(buffer, bytes, units, timeBase);
                     });
        checkBounded(size, "formatSignedDuration is bounded, terminated and uses \".\"",
                     [&](char* buffer, size_t bytes) {
                         formatSignedDuration(buffer, bytes, signedUnits, timeBase);
                     });
        checkBounded(
            size, "formatTotal is bounded, terminated and uses \".\"",
            [&](char* buffer, size_t bytes) { formatTotal(buffer, bytes, units, timeBase); });
        checkBounded(size, "the time-base command is bounded, terminated and uses \".\"",
                     [&](char* buffer, size_t bytes) {
                         boundedFormat(buffer, bytes, protocol::kSetTimeBase, timeBase);
                     });
    }

    // A value written into a field in the "%d" form parses back to itself,
    // an unsigned one beyond the signed range included.
    char field[kLargestBuffer];
    const int length = boundedFormat(field, sizeof field, "%d", signedUnits);
    const scanreference::IntScan parsed = scanreference::scanInt(field);
    requireInvariant(length == static_cast<int>(std::strlen(field)) && parsed.matched &&
                         parsed.value == units,
                     "a value written with \"%d\" parses back to itself", field);
    uint32_t back = 0;
    requireInvariant(protocol::parseUnsigned(field, back) && back == units,
                     "parseUnsigned reads back what \"%d\" wrote", field);
    return 0;
}
