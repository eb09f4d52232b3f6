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
echo "== windows: tests under Wine"
ctest --test-dir "$build" -L windows --output-on-failure -j "$jobs" --timeout 300
echo "== windows: stage took $(($(date +%s) - start)) s"
