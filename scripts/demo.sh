#!/usr/bin/env bash
# The main job on simulated hardware: builds the tools, makes sample packages and
# checks them. (Grows into full upgrades against simulated boards.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/deps.sh
qxv_install_deps

build="${QXV_DEMO_BUILD_DIR:-$root/build-demo}"
echo "== building (Release) in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXV_BUILD_TESTS=OFF -DQXV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qx-vantorix-cli
cli="$build/src/cli/qx-vantorix-cli"

work="$root/demo-run"
mkdir -p "$work"
cd "$work"
echo "== making sample packages in $work"
head -c 300000 /dev/urandom > slave-image.bin
head -c 6000 /dev/urandom > daemon.bin
head -c 40000 /dev/urandom > module-boot.bin
head -c 90000 /dev/urandom > module-app.bin
"$cli" pack --product KC6E9 -o sample-KC6E9.pkg slave-image.bin
"$cli" pack --product KA731 -o sample-KA731.pkg --daemon daemon.bin \
    --module boot:0:module-boot.bin --module app:1:module-app.bin
for pkg in sample-KC6E9.pkg sample-KA731.pkg; do
    echo "== qx-vantorix-cli check $pkg"
    "$cli" check "$pkg"
done
