#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need.
# Sourced by test.sh, demo.sh and package.sh; installs only what is missing.

QXV_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev
    zlib1g-dev libdeflate-dev libcli11-dev nettle-dev libgcrypt20-dev libsodium-dev libudev-dev
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    fonts-wqy-microhei
    lrzsz
    minisign
    netbase
    man-db
    xvfb xauth imagemagick
    file lintian
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev wine64 wine fonts-wine locales zip
    clang libclang-rt-dev clang-format
)

qxv_install_deps() {
    local missing=()
    local p
    for p in "${QXV_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "== all build and test packages are installed"
        return 0
    fi
    echo "== installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
