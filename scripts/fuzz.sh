#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang and runs every one of them for SECONDS
# (default 60) on its committed corpus. New inputs go to the build tree, never into the
# committed corpus; a crash stops the script, its input is left in the build tree.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/deps.sh
qxv_install_deps

seconds="${1:-60}"
build="${QXV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="$(nproc)"
echo "== configuring $build (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQXV_FUZZ=ON -DQXV_BUILD_UI=OFF -DQXV_BUILD_TESTS=OFF -DQXV_BUILD_BENCH=OFF >/dev/null
echo "== building the fuzz targets"
cmake --build "$build" -j "$jobs" --target qxv_fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
for source in fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    seeds="fuzz/corpus/$name"
    work="$build/fuzz-corpus/$name"
    artifacts="$build/fuzz-artifacts/$name"
    mkdir -p "$work" "$artifacts"
    args=(-max_total_time="$seconds" -timeout=20 -print_final_stats=1
        -artifact_prefix="$artifacts/")
    if [ -f "fuzz/dict/$name.dict" ]; then
        args+=(-dict="fuzz/dict/$name.dict")
    fi
    echo "== $name for ${seconds} s"
    if ! "$build/fuzz/$name" "${args[@]}" "$work" "$seeds" >"$build/fuzz-$name.log" 2>&1; then
        tail -n 60 "$build/fuzz-$name.log"
        echo "== $name failed: its input is in $artifacts, the whole log in $build/fuzz-$name.log"
        exit 1
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz-$name.log" |
        sed "s/^/   /"
done
echo "== every fuzz target ran without a finding"
