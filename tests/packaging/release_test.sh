#!/usr/bin/env bash
# What a release carries, checked on the artefacts themselves.
#
#   release_test.sh sums WORK_DIR          SHA256SUMS and minisign signatures
#   release_test.sh deb BUILD_DIR          the two Debian packages, built by package.sh
#   release_test.sh windows WIN_BUILD_DIR  the Windows notices and relink kit
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
version="$(sed -n 's/^project(qx_vantorix VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

test_sums() {
    local work="$1"
    rm -rf "$work" && mkdir -p "$work/release" && cd "$work"
    printf 'first artefact\n' >release/a.deb
    printf 'second artefact\n' >release/b-win64.zip

    # Without a key: checksums only, and a line that says so.
    env -u QXV_SIGNING_KEY "$root/scripts/release-sums.sh" release a.deb b-win64.zip >out.txt
    grep -q "no signatures" out.txt || fail "no line about missing signatures: $(cat out.txt)"
    (cd release && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
    [ "$(wc -l <release/SHA256SUMS)" = 2 ] || fail "SHA256SUMS: $(cat release/SHA256SUMS)"
    ! ls release/*.minisig 2>/dev/null || fail "signatures without a key"

    # With a key made here (no password): a signature per artefact and for SHA256SUMS.
    minisign -G -W -p test.pub -s test.key >/dev/null
    QXV_SIGNING_KEY="$work/test.key" QXV_RELEASE_VERSION="$version" \
        "$root/scripts/release-sums.sh" release a.deb b-win64.zip >out.txt
    for f in a.deb b-win64.zip SHA256SUMS; do
        minisign -V -p test.pub -m "release/$f" >verify.txt ||
            fail "$f.minisig does not verify: $(cat verify.txt)"
        grep -q "release file: $f" verify.txt || fail "trusted comment of $f: $(cat verify.txt)"
    done
    # A changed artefact fails both checks.
    printf 'changed\n' >>release/a.deb
    ! (cd release && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1) || fail "a changed file verifies"
    ! minisign -V -p test.pub -m release/a.deb >/dev/null 2>&1 || fail "a changed file's signature verifies"
    # A key that cannot be read stops the release.
    ! QXV_SIGNING_KEY="$work/missing.key" "$root/scripts/release-sums.sh" release b-win64.zip \
        >/dev/null 2>&1 || fail "a missing key was accepted"
}

test_deb() {
    local build="$1" release="$1/release"
    env -u QXV_SIGNING_KEY QXV_PACKAGE_BUILD_DIR="$build" "$root/scripts/package.sh" --deb \
        >"$build.log" 2>&1 ||
        { tail -n 30 "$build.log"; fail "scripts/package.sh --deb failed (log: $build.log)"; }
    local cli="$release/qx-vantorix-cli_${version}_amd64.deb" gui="$release/qx-vantorix_${version}_amd64.deb"
    [ -f "$cli" ] && [ -f "$gui" ] || fail "packages missing: $(ls "$release")"
    (cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the packages"

    # The command line package: the tool, the simulator and their pages, and no Qt.
    local depends cli_files gui_files
    depends="$(dpkg-deb -f "$cli" Depends)"
    cli_files="$(dpkg-deb -c "$cli")"
    gui_files="$(dpkg-deb -c "$gui")"
    if grep -qiE 'qt|libx|libgl|gtk' <<<"$depends"; then fail "CLI package depends on $depends"; fi
    grep -q ' ./usr/bin/qx-vantorix-cli$' <<<"$cli_files" || fail "no qx-vantorix-cli in $cli"
    grep -q ' ./usr/bin/qx-vantorix-sim$' <<<"$cli_files" || fail "no qx-vantorix-sim in $cli"
    ! grep -q ' ./usr/bin/qx-vantorix$' <<<"$cli_files" || fail "the GUI is in $cli"
    # The GUI package: the GUI only, on top of the command line package.
    local gui_depends
    gui_depends="$(dpkg-deb -f "$gui" Depends)"
    grep -qF "qx-vantorix-cli (= $version)" <<<"$gui_depends" ||
        fail "GUI package does not depend on qx-vantorix-cli: $gui_depends"
    [ "$(grep -c ' ./usr/bin/' <<<"$gui_files")" = 2 ] || fail "GUI package: $gui_files"
    for p in "$cli" "$gui"; do
        grep -qw man-db <<<"$(dpkg-deb -f "$p" Recommends)" || fail "$p does not recommend man-db"
    done

    # lintian's verdict: no error and no warning.
    local verdict
    verdict="$(lintian "$cli" "$gui" 2>&1 | grep -E '^[EW]: ' || true)"
    [ -z "$verdict" ] || fail "lintian: $verdict"
}

test_windows() {
    local win work
    win="$(cd "$1" && pwd)"
    work="$win/release-test"
    rm -rf "$work" && mkdir -p "$work"
    # The notices name every library the programs are made from.
    "$root/packaging/windows/notices.sh" "$win" "$work/notices.txt" >/dev/null
    "$root/packaging/windows/notices.sh" --list "$win" >"$work/packages.txt"
    while read -r exe package; do
        grep -qF "Debian package $package," "$work/notices.txt" || fail "no notice for $package ($exe)"
    done <"$work/packages.txt"
    for library in libgcrypt libgpg-error zlib CLI11 winpthreads libstdc++ libgcc \
        "GNU LESSER GENERAL PUBLIC LICENSE" "GCC RUNTIME LIBRARY EXCEPTION"; do
        grep -qF "$library" "$work/notices.txt" || fail "the notices do not name $library"
    done
    # The relink kit gives back the very programs it was made from.
    "$root/packaging/windows/relink-kit.sh" "$win" "$work/kit" >/dev/null
    (cd / && "$work/kit/relink.sh" "$work/relinked" >/dev/null)
    for exe in src/app/qx-vantorix.exe src/cli/qx-vantorix-cli.exe; do
        SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$work/built.exe" "$win/$exe"
        cmp -s "$work/built.exe" "$work/relinked/$(basename "$exe")" ||
            fail "the relinked $(basename "$exe") differs from the build's"
    done
}

case "${1:-}" in
    sums) test_sums "$2" ;;
    deb) test_deb "$2" ;;
    windows) test_windows "$2" ;;
    *) echo "usage: $0 sums|deb|windows DIR" >&2; exit 2 ;;
esac
echo "ok: $1"
