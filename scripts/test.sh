#!/usr/bin/env bash
# Builds the tool, the simulator and the tests, and runs every test.
# usage: scripts/test.sh [--no-soak]
# --no-soak leaves out the 90-s hostile-device soak (ctest label "soak").
set -euo pipefail
cd "$(dirname "$0")/.."

ctest_options=()
if [ $# -gt 1 ]; then
    set -- --usage
fi
case "${1:-}" in
"") ;;
--no-soak) ctest_options=(-LE soak) ;;
*)
    echo "usage: $0 [--no-soak]" >&2
    exit 2
    ;;
esac

source scripts/deps.sh
ensure_packages "${NOLVANE_BUILD_PACKAGES[@]}"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j2 "${ctest_options[@]}"
