#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is reported with the text that broke it, and the process
// aborts, so that libFuzzer keeps the input as a finding.
inline void requireInvariant(bool holds, const char* what, const char* text) {
    if (holds) {
        return;
    }
    std::fprintf(stderr, "invariant broken: %s\ninput text: \"%s\"\n", what, text);
    std::abort();
}
