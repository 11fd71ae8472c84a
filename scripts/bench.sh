#!/usr/bin/env bash
# Builds the tool, the simulator and the benchmark program (RelWithDebInfo) in
# build/bench and prints the benchmark table. Arguments go to nolvane-bench
# (--help lists them). The figures are worth reading only on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${NOLVANE_BUILD_PACKAGES[@]}" libxcb1-dev xvfb xdotool cutecom

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOLVANE_BENCH=ON \
    -DNOLVANE_TESTS=OFF
cmake --build build/bench -j 2 --target nolvane-bench nolvane-config nolvane-sim nolvane-cli nolvane-exporter
build/bench/bench/nolvane-bench --tool build/bench/nolvane-config --sim build/bench/nolvane-sim \
    --cli build/bench/nolvane-cli --exporter build/bench/nolvane-exporter "$@"
