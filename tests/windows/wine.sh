#!/usr/bin/env bash
# Runs the Windows cross build's programs under Wine: 64-bit, headless, in a prefix of
# its own inside the build tree ($QXV_WINE_DIR), no Mono or Gecko prompts.
#
#   wine.sh setup             make the prefix (once), the zh_CN.UTF-8 locale that gives
#                             Wine the Chinese ANSI code page (936), and the COM port map
#   wine.sh run PROGRAM ARGS  run PROGRAM in that prefix (give it files for its output:
#                             Wine's own processes inherit it and outlive the program)
#   wine.sh test PROGRAM ARGS run PROGRAM, its output shown once it has ended
#   wine.sh com N             the Linux path that COMN stands for (COM7 to COM12)
#
# Exit code 77 (a skipped test) when Wine or the locale tools are not installed.
set -euo pipefail
dir="${QXV_WINE_DIR:?QXV_WINE_DIR names the folder of the prefix}"

export WINEPREFIX="$dir/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

find_wine() {
    local candidate
    for candidate in wine64 /usr/lib/wine/wine64 wine; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
    done
    return 1
}

# Wine takes the ANSI code page from the process locale, which must exist on the system:
# a zh_CN.UTF-8 compiled into the build tree makes it 936 without touching the machine.
chinese=(env LOCPATH="$dir/locale" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8)

# The wineserver that belongs to this Wine.
server_of() {
    local server
    server="$(dirname "$(readlink -f "$1")")/wineserver"
    [ -x "$server" ] || server="$(command -v wineserver)"
    echo "$server"
}

case "${1:-}" in
    setup)
        if ! wine="$(find_wine)" || ! command -v localedef >/dev/null; then
            echo "windows tests skipped: Wine (wine64) or localedef is not installed" >&2
            exit 77
        fi
        server="$(server_of "$wine")"
        mkdir -p "$dir/locale" "$dir/links"
        if [ ! -d "$dir/locale/zh_CN.UTF-8" ]; then
            localedef -i zh_CN -f UTF-8 "$dir/locale/zh_CN.UTF-8" >/dev/null 2>&1 ||
                [ -d "$dir/locale/zh_CN.UTF-8" ]
        fi
        if [ ! -f "$dir/prefix/.qxv-ready" ]; then
            rm -rf "$dir/prefix"
            "${chinese[@]}" "$wine" wineboot --init </dev/null >/dev/null 2>&1
            # Wine reads its COM port map (HKLM, not HKCU) when its device services
            # start: write it, then let this session end so that the next one reads it.
            # Its default COM1 -> /dev/ttyS0 is never used.
            reg="$dir/ports.reg"
            {
                printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
                for n in 7 8 9 10 11 12; do
                    printf '"COM%d"="%s"\n' "$n" "$dir/links/com$n"
                done
            } >"$reg"
            "$wine" regedit /S "Z:${reg//\//\\}" </dev/null >/dev/null 2>&1
            "$server" -w
            touch "$dir/prefix/.qxv-ready"
        fi
        echo "wine prefix ready: $dir/prefix ($("$wine" --version 2>/dev/null || echo wine))"
        ;;
    run)
        shift
        wine="$(find_wine)" || { echo "Wine is not installed" >&2; exit 77; }
        # The server outlives the program: started here, it holds no test's output open,
        # and it stays a few seconds for the next program instead of starting anew.
        "$(server_of "$wine")" -p 5 </dev/null >/dev/null 2>&1 || true
        exec "${chinese[@]}" "$wine" "$@"
        ;;
    test)
        # As run, for a test runner that reads the output through a pipe: Wine's own
        # processes (services, device hosts) that the program starts inherit its output
        # and outlive it, so the program writes to files, shown once it has ended.
        shift
        wine="$(find_wine)" || { echo "Wine is not installed" >&2; exit 77; }
        "$(server_of "$wine")" -p 5 </dev/null >/dev/null 2>&1 || true
        output="$(mktemp -d)"
        status=0
        "${chinese[@]}" "$wine" "$@" </dev/null >"$output/out" 2>"$output/err" || status=$?
        cat "$output/out"
        cat "$output/err" >&2
        rm -rf "$output"
        exit "$status"
        ;;
    com)
        echo "$dir/links/com$2"
        ;;
    *)
        sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac
