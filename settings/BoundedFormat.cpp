#include "settings/BoundedFormat.h"

#include <cstdio>

namespace {

// The "C" locale as an object, created once and kept for the whole process.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

CNumericScope::CNumericScope() : previous_(uselocale(cLocale())) {}

CNumericScope::~CNumericScope() {
    uselocale(previous_);
}

int boundedFormatArgs(char* buffer, size_t size, const char* fmt, va_list args, bool& fits) {
    fits = false;
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    int length;
    {
        const CNumericScope numeric;
        length = std::vsnprintf(buffer, size, fmt, args);
    }
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf reports the length the whole text would have had; what the
    // buffer holds is cut to its size.
    fits = static_cast<size_t>(length) < size;
    return fits ? length : static_cast<int>(size - 1);
}

int boundedFormat(char* buffer, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool fits;
    const int length = boundedFormatArgs(buffer, size, fmt, args, fits);
    va_end(args);
    return length;
}
