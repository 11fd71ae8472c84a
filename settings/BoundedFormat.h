#pragma once

#include <cstdarg>
#include <cstddef>
#include <locale.h>

// Bounded printf into a fixed buffer, with "." as decimal separator whatever
// the locale: never overflows, always terminated; an overlong result is cut.
// Returns the length of the text in the buffer.
int boundedFormat(char* buffer, size_t size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The same with an argument list; fits tells whether the whole text fit.
int boundedFormatArgs(char* buffer, size_t size, const char* fmt, va_list args, bool& fits)
    __attribute__((format(printf, 3, 0)));

// Runs the C library's number conversions of its scope in the "C" locale on
// this thread, so that "." is the decimal separator whatever the process's
// LC_NUMERIC holds. Should the locale object be missing, the process locale
// stays in force (uselocale with a null argument only queries).
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t previous_;
};
