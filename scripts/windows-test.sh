#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds the core libraries, qx-vantorix.exe (the
# Win32 GUI), qx-vantorix-cli.exe and their tests with mingw-w64 (static, POSIX threads),
# then runs the CTest label "windows" under Wine: the unit tests of core, package, the
# XMODEM frame builder and the command line tool's system side, the .exe upgrading the
# Linux simulated boards (serial through mapped COM ports, TCP, and two boards at once
# with a record), checking a package signed by minisign against trusted keys, and the
# GUI's dialogs on an Xvfb server, through the wizard to whole upgrades of the same boards.
#
#   scripts/windows-test.sh [LINUX_BUILD_DIR]
#
# LINUX_BUILD_DIR (default build-test) holds the Linux qx-vantorix-sim and
# qx-vantorix-cli that the end-to-end tests run against. The cross build goes to
# build-test-win (QXV_WINDOWS_BUILD_DIR), its Wine prefix inside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

host_build="${1:-$root/build-test}"
build="${QXV_WINDOWS_BUILD_DIR:-$root/build-test-win}"
jobs="$(nproc)"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    ! { command -v wine64 || [ -x /usr/lib/wine/wine64 ] || command -v wine; } >/dev/null; then
    echo "== windows: SKIPPED, the mingw-w64 cross compiler or Wine is missing (scripts/deps.sh installs them)"
    exit 0
fi

start=$(date +%s)
echo "== windows: cross build (mingw-w64) in $build"
cmake -S . -B "$build" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQXV_HOST_SIM="$host_build/sim/qx-vantorix-sim" \
    -DQXV_HOST_CLI="$host_build/src/cli/qx-vantorix-cli" >/dev/null
cmake --build "$build" -j "$jobs"
# Whatever the tests' end, the stage leaves no Wine process behind: each prefix it ran
# (the tests' and the GUI tests') is ended, and the stage fails if one stays.
# (gui-stop also ends the GUI prefix's Xvfb server.)
end_prefixes() {
    local dir command left
    for dir in "$build/wine" "$build/wine-gui"; do
        [ -d "$dir/prefix" ] || continue
        command=stop
        [ "$dir" = "$build/wine-gui" ] && command=gui-stop
        QXV_WINE_DIR="$dir" tests/windows/wine.sh "$command" || true
        left="$(QXV_WINE_DIR="$dir" tests/windows/wine.sh left)"
        if [ -n "$left" ]; then
            echo "== windows: FAILED, processes of $dir/prefix still run:" >&2
            echo "$left" >&2
            return 1
        fi
    done
}
trap 'end_prefixes; exit 130' INT TERM
echo "== windows: tests under Wine"
status=0
ctest --test-dir "$build" -L windows --output-on-failure -j "$jobs" --timeout 300 || status=$?
end_prefixes || status=1
echo "== windows: stage took $(($(date +%s) - start)) s"
exit "$status"
