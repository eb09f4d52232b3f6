#!/usr/bin/env bash
# The third-party notices of the Windows programs, made from what actually went into
# them: every header their objects were compiled from (ninja's dependency records) and
# every archive the linker opened (a second link with --trace), each traced to the Debian
# package that holds it.
#
#   packaging/windows/notices.sh --list BUILD_DIR      # EXE: PACKAGE lines
#   packaging/windows/notices.sh BUILD_DIR OUT         # writes the notices file
#
# A package without an entry in the table below stops the script: a library that enters
# the programs gets its notice before a release can be made.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
mode=write
if [ "${1:-}" = --list ]; then
    mode=list
    shift
fi
[ $# -ge 1 ] || { echo "usage: $0 [--list] BUILD_DIR [OUT]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
out="${2:-}"
[ "$mode" = list ] || [ -n "$out" ] || { echo "usage: $0 BUILD_DIR OUT" >&2; exit 2; }
exes=(src/cli/qx-vantorix-cli.exe src/app/qx-vantorix.exe)

# Library, licence and group of each package that may enter the programs. Packages of one
# group share one notice.
declare -A library=(
    [libgcrypt-mingw-w64-dev]="libgcrypt|GNU Lesser General Public License 2.1 or later"
    [libgpg-error-mingw-w64-dev]="libgpg-error|GNU Lesser General Public License 2.1 or later"
    [libz-mingw-w64-dev]="zlib|zlib licence"
    [libcli11-dev]="CLI11|BSD 3-clause licence"
    [mingw-w64-x86-64-dev]="mingw-w64 runtime and winpthreads|Zope Public License 2.1, MIT licence, public domain parts"
    [mingw-w64-common]="mingw-w64 runtime and winpthreads|Zope Public License 2.1, MIT licence, public domain parts"
    [g++-mingw-w64-x86-64-posix]="GCC runtime (libstdc++, libgcc)|GNU General Public License 3 with the GCC Runtime Library Exception"
    [gcc-mingw-w64-x86-64-posix]="GCC runtime (libstdc++, libgcc)|GNU General Public License 3 with the GCC Runtime Library Exception"
    [gcc-mingw-w64-x86-64-posix-runtime]="GCC runtime (libstdc++, libgcc)|GNU General Public License 3 with the GCC Runtime Library Exception"
)

# The files outside this repository that went into one program.
used_files() {
    local exe="$1" objs cmd
    mapfile -t objs < <(ninja -C "$build" -t inputs "$exe" | grep '\.obj$' | sort -u)
    # Headers; CLI11's are copied into the build tree from the host's include folder.
    ninja -C "$build" -t deps "${objs[@]}" | awk '/^    /{print $1}' |
        sed "s|^$build/deps/cli11/include/|/usr/include/|; s|^deps/cli11/include/|/usr/include/|"
    # Archives and start files the linker opened.
    cmd="$(ninja -C "$build" -t commands "$exe" | tail -n 1 |
        sed -e 's/^: && //' -e 's/ && :$//' -e 's/ -Wl,--out-implib,[^ ]*//' -e 's/ -o [^ ]*//')"
    (cd "$build" && eval "$cmd -o $build/notices-trace.exe -Wl,--trace") | sed -E 's/\(.*\)$//'
    rm -f "$build/notices-trace.exe"
}

packages_of() {
    local exe="$1" files
    mapfile -t files < <(used_files "$exe" | grep '^/' | grep -v -e "^$root/" -e "^$build/" |
        xargs -r realpath -e | sort -u)
    [ ${#files[@]} -gt 0 ] || { echo "notices: nothing found for $exe in $build" >&2; exit 1; }
    dpkg -S "${files[@]}" | sed 's/: .*//; s/, /\n/g' | sort -u
}

declare -A in_exe=()
for exe in "${exes[@]}"; do
    [ -f "$build/$exe" ] || { echo "notices: $build/$exe is not built" >&2; exit 1; }
    for p in $(packages_of "$exe"); do
        if [ -z "${library[$p]:-}" ]; then
            echo "notices: $exe contains files of the Debian package $p, which has no notice" \
                 "in $0 yet" >&2
            exit 1
        fi
        in_exe[$p]+="${in_exe[$p]:+, }$(basename "$exe")"
        if [ "$mode" = list ]; then
            echo "$(basename "$exe"): $p"
        fi
    done
done
if [ "$mode" = list ]; then
    exit 0
fi

version_of() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }
{
    cat "$here/notices-head.txt"
    declare -A done_group=()
    for p in $(printf '%s\n' "${!in_exe[@]}" | sort); do
        name="${library[$p]%%|*}"
        [ -z "${done_group[$name]:-}" ] || continue
        done_group[$name]=1
        members=()
        for q in "${!in_exe[@]}"; do
            [ "${library[$q]%%|*}" = "$name" ] && members+=("$q")
        done
        echo
        echo "==============================================================================="
        echo "$name"
        echo "==============================================================================="
        echo "Licence:  ${library[$p]#*|}"
        echo "In:       ${in_exe[$p]}"
        for q in $(printf '%s\n' "${members[@]}" | sort); do
            echo "From:     Debian package $q, source $(version_of "$q")"
        done
        echo
        declare -A shown=()
        for q in $(printf '%s\n' "${members[@]}" | sort); do
            f="$(realpath "/usr/share/doc/$q/copyright")"
            [ -z "${shown[$f]:-}" ] || continue
            shown[$f]=1
            echo "--- Copyright and licence, as Debian records them ($q):"
            cat "$f"
        done
        unset shown
    done
    for licence in LGPL-2.1 GPL-3; do
        echo
        echo "==============================================================================="
        echo "Full text: $licence"
        echo "==============================================================================="
        cat "/usr/share/common-licenses/$licence"
    done
} | sed 's/$/\r/' >"$out"
echo "== $out: notices for $(printf '%s\n' "${!in_exe[@]}" | sort | tr '\n' ' ')"
