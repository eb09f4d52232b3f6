#!/usr/bin/env bash
# Installs what is missing, configures a sanitizer build, builds and runs every test,
# then the Windows stage (scripts/windows-test.sh: the mingw-w64 cross build, tested under
# Wine). Usage: scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -L unit
# (with arguments, the Windows stage runs only when they name the windows label).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/deps.sh
qxv_install_deps

echo "== clang-format (.clang-format) over the sources"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
else
    find src tests sim bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run -Werror
fi

build="${QXV_TEST_BUILD_DIR:-$root/build-test}"
jobs="$(nproc)"
echo "== configuring $build (Debug, AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQXV_SANITIZE=ON -DQXV_WERROR=ON -DQXV_BUILD_TESTS=ON
echo "== building"
cmake --build "$build" -j "$jobs"
echo "== running tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
# The tests do not follow the language of the machine they run on: the C locale shows
# the program's default (a test that wants another language says so).
export LC_ALL=C.UTF-8
unset QXV_LANG
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"
# The Windows stage (cross build and Wine) and the fuzz targets' corpora, unless the
# arguments pick other tests only.
if [ $# -eq 0 ] || [[ "$*" == *windows* ]]; then
    scripts/windows-test.sh "$build"
fi
if [ $# -eq 0 ]; then
    echo "== fuzz targets, a few seconds each on their corpus"
    scripts/fuzz.sh 3
fi
echo "== all tests passed"
