#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them one after the other,
# each for a bounded time on a working copy of its committed seed corpus. Any
# finding (crash, sanitizer report, broken invariant, hang, leak) fails the run
# and leaves the input under build/fuzz/findings.
# Usage: scripts/fuzz.sh [seconds per target, default 300]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${NOLVANE_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

seconds=${1:-300}
case $seconds in
'' | *[!0-9]* | 0)
    echo "usage: $0 [seconds per target]" >&2
    exit 2
    ;;
esac

cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DNOLVANE_FUZZ=ON -DNOLVANE_TESTS=OFF
targets=()
for source in fuzz/*Fuzzer.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
cmake --build build/fuzz -j 2 --target "${targets[@]}"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"

findings=build/fuzz/findings
mkdir -p "$findings"
summary=()
failed=0
for target in "${targets[@]}"; do
    # The working corpus grows from the seeds and is kept between local runs;
    # the committed seeds are never written.
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
    log=build/fuzz/$target.log
    echo "== $target: $seconds s"
    status=0
    build/fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -use_value_profile=1 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        outcome="no finding"
    else
        outcome="FINDING (exit $status): see $log and $findings"
        failed=1
        tail -n 60 "$log"
    fi
    summary+=("$(printf '%-22s %12s executions in %s s: %s' "$target" "${runs:-?}" "$seconds" "$outcome")")
done
printf '%s\n' "${summary[@]}"
exit "$failed"
