#!/usr/bin/env bash
# Builds the tool, the simulator and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any report fails its test:
# errors halt the program, and leaks found at exit set a failing exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${NOLVANE_BUILD_PACKAGES[@]}"

# -O1 keeps the instrumented tests quick without losing usable stack traces.
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DNOLVANE_SANITIZE=ON
cmake --build build/sanitize -j 2

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Suppressions name third-party libraries only; our own code is never excused.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
ctest --test-dir build/sanitize --output-on-failure -j2
