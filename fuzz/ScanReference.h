#pragma once

#include <cctype>
#include <cstdint>

// The "%d" conversion as the C library defines it, worked out independently of
// the protocol's parser, so that the fuzzers can judge the parser's results.
namespace scanreference {

struct IntScan {
    bool matched = false;
    // The value modulo 2^32: the low 32 bits of the two's complement.
    uint32_t value = 0;
    // Whether the true value fits a signed 32-bit integer, where sscanf's own
    // result is defined and can serve as a second judge.
    bool fitsInt32 = false;
    // The first character after the digits.
    const char* end = nullptr;
};

// 10^32 is a multiple of 2^32, so the digits before the last 32 do not change
// the value modulo 2^32, and 32 decimal digits fit in 128 bits.
inline constexpr int kDigitsModulo2Pow32 = 32;

inline IntScan scanInt(const char* text) {
    IntScan scan;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        ++p;
    }
    if (p == digits) {
        return scan;
    }
    const char* significant = digits;
    while (significant < p - 1 && *significant == '0') {
        ++significant;
    }
    const char* tail = p - digits > kDigitsModulo2Pow32 ? p - kDigitsModulo2Pow32 : digits;
    unsigned __int128 whole = 0;
    for (const char* d = tail; d < p; ++d) {
        whole = whole * 10u + static_cast<unsigned>(*d - '0');
    }
    const uint32_t magnitude = static_cast<uint32_t>(whole);
    scan.matched = true;
    scan.value = negative ? 0u - magnitude : magnitude;
    const unsigned __int128 limit = negative ? 2147483648u : 2147483647u;
    scan.fitsInt32 = p - significant <= 10 && whole <= limit;
    scan.end = p;
    return scan;
}

} // namespace scanreference
