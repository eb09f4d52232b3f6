#!/usr/bin/env bash
# Builds the Debian package of the three programs: build-package/qx-vantorix_*.deb
# (install it with: apt install ./build-package/qx-vantorix_*.deb), and the Windows
# programs, the GUI and the command line tool: build-package-win/qx-vantorix-<version>-win64.zip.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/deps.sh
qxv_install_deps

build="${QXV_PACKAGE_BUILD_DIR:-$root/build-package}"
echo "== building (Release) in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQXV_BUILD_TESTS=OFF -DQXV_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
echo "== packaging"
(cd "$build" && cpack -G DEB)
ls -1 "$build"/qx-vantorix_*.deb

echo "== Windows programs (mingw-w64 cross build) in ${build}-win"
cmake -S . -B "${build}-win" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQXV_BUILD_TESTS=OFF
cmake --build "${build}-win" -j "$(nproc)" --target qx-vantorix qx-vantorix-cli
version="$(sed -n 's/^project(qx_vantorix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
zip="${build}-win/qx-vantorix-${version}-win64.zip"
stage="${build}-win/zip"
rm -rf "$stage" "$zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/qx-vantorix.exe" "${build}-win/src/app/qx-vantorix.exe"
x86_64-w64-mingw32-strip -o "$stage/qx-vantorix-cli.exe" "${build}-win/src/cli/qx-vantorix-cli.exe"
sed 's/$/\r/' docs/windows/README.txt >"$stage/README.txt"
(cd "$stage" && zip -q -X "$zip" qx-vantorix.exe qx-vantorix-cli.exe README.txt)
ls -1 "$zip"
