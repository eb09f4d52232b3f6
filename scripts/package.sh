#!/usr/bin/env bash
# Builds the Debian package of the three programs: build-package/qx-vantorix_*.deb.
# Install it with: apt install ./build-package/qx-vantorix_*.deb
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
