#!/usr/bin/env bash
# Builds the tool and runs it. Without arguments it starts the simulated device
# and offers it as COM9; with --device it lists the machine's real ports.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${NOLVANE_BUILD_PACKAGES[@]}"

# Every program the README runs from build/release, built in one go; the
# README's examples test holds this list against the programs they run.
programs=(nolvane-config nolvane-sim nolvane-cli nolvane-exporter)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOLVANE_TESTS=OFF >/dev/null
cmake --build build/release --target "${programs[@]}"

if [ "${1:-}" = "--device" ]; then
    exec build/release/nolvane-config
fi

dir=$(mktemp -d)
# In interval mode, as the README's picture shows the window.
build/release/nolvane-sim --link "$dir/ttyUSB0" --state "$dir/device-state" --dropmode 2 </dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 50); do
    [ -e "$dir/ttyUSB0" ] && break
    sleep 0.1
done
echo "Simulated Nolvane at COM9 ($dir/ttyUSB0), in interval mode"
NOLVANE_DEVICE_DIR="$dir" build/release/nolvane-config
