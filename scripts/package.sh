#!/usr/bin/env bash
# Builds the release artefacts into build-package/release/:
#   qx-vantorix-cli_<version>_amd64.deb   the command line tool and the simulator (no Qt)
#   qx-vantorix_<version>_amd64.deb       the GUI, which depends on the first
#   qx-vantorix-<version>-win64.zip       the Windows programs, README, third-party notices
#   qx-vantorix-<version>-win64-relink.zip  the Windows programs' objects and the LGPL
#                                          libraries' source, for the LGPL
#   SHA256SUMS (and a .minisig per file when QXV_SIGNING_KEY names a minisign secret key)
# Install on Debian with: apt install ./build-package/release/qx-vantorix*.deb
#
#   scripts/package.sh          # everything
#   scripts/package.sh --deb    # the Debian packages only, checked by lintian
#   scripts/package.sh --win    # the Windows zips only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
what="${1:-all}"
case "$what" in
    all | --deb | --win) ;;
    *) echo "usage: $0 [--deb | --win]" >&2; exit 2 ;;
esac
source scripts/deps.sh
qxv_install_deps

build="${QXV_PACKAGE_BUILD_DIR:-$root/build-package}"
release="$build/release"
jobs="${QXV_JOBS:-$(nproc)}"
version="$(sed -n 's/^project(qx_vantorix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
mkdir -p "$release"

build_deb() {
    echo "== building (Release) in $build"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DQXV_BUILD_TESTS=OFF -DQXV_BUILD_BENCH=OFF
    cmake --build "$build" -j "$jobs"
    echo "== Debian packages"
    rm -f "$build"/*.deb "$release"/*.deb
    (cd "$build" && cpack -G DEB)
    mv "$build"/qx-vantorix*_"$version"_*.deb "$release/"
    echo "== lintian"
    lintian --fail-on error,warning "$release"/qx-vantorix*_"$version"_*.deb
}

build_win() {
    local win="${build}-win"
    echo "== Windows programs (mingw-w64 cross build) in $win"
    cmake -S . -B "$win" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQXV_BUILD_TESTS=OFF
    cmake --build "$win" -j "$jobs" --target qx-vantorix qx-vantorix-cli
    local name="qx-vantorix-${version}-win64"
    local stage="$win/zip/$name"
    rm -rf "$win/zip" "$release/$name.zip" "$release/$name-relink.zip"
    mkdir -p "$stage"
    # strip writes a time stamp into the PE header unless SOURCE_DATE_EPOCH names one: 0, as
    # the linker writes (--no-insert-timestamp), so the relink kit gives back these bytes.
    SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$stage/qx-vantorix.exe" "$win/src/app/qx-vantorix.exe"
    SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$stage/qx-vantorix-cli.exe" "$win/src/cli/qx-vantorix-cli.exe"
    sed -e "s/@QXV_VERSION@/$version/g" -e 's/$/\r/' docs/windows/README.txt >"$stage/README.txt"
    packaging/windows/notices.sh "$win" "$stage/THIRD-PARTY-NOTICES.txt"
    (cd "$win/zip" && zip -q -X -r "$release/$name.zip" "$name")
    packaging/windows/relink-kit.sh "$win" "$win/zip/$name-relink"
    packaging/windows/lgpl-sources.sh "$win/zip/$name-relink/sources"
    (cd "$win/zip" && zip -q -X -r "$release/$name-relink.zip" "$name-relink")
}

case "$what" in
    --deb) build_deb ;;
    --win) build_win ;;
    all) build_deb; build_win ;;
esac

mapfile -t artefacts < <(cd "$release" &&
    ls -1 ./*_"$version"_*.deb ./*-"$version"-*.zip 2>/dev/null | sed 's|^\./||')
QXV_RELEASE_VERSION="$version" scripts/release-sums.sh "$release" "${artefacts[@]}"
ls -1 "$release"
