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
#   wine.sh gui-setup         setup, plus what dialogs need: a font for "MS Shell Dlg" and
#                             a CJK fallback (WenQuanYi Micro Hei), a virtual desktop
#                             that draws the window frames, and an Xvfb server for it
#   wine.sh gui PROGRAM ARGS  as test, on that Xvfb server
#   wine.sh gui-stop          ends the Xvfb server and the prefix's Wine processes
#   wine.sh stop              ends the prefix's Wine processes (its wineserver, services,
#                             device hosts ...) and waits until they are gone
#   wine.sh left              lists the processes of the prefix still running (none: "")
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

# The Xvfb server of a gui prefix and the display it took.
display_file="$dir/xvfb.display"
xvfb_pid_file="$dir/xvfb.pid"

gui_display() {
    [ -s "$display_file" ] || { echo "no Xvfb server: run wine.sh gui-setup first" >&2; exit 1; }
    echo ":$(cat "$display_file")"
}

# Registry values of the gui prefix. The dialogs ask for "MS Shell Dlg", which Wine
# maps to its own Tahoma, a face without Chinese glyphs: both dialog names go to
# WenQuanYi Micro Hei, and the faces other texts use (message boxes, menus, the
# welcome title) link to it for the glyphs they lack.
gui_registry() {
    local nt='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
    local face='WenQuanYi Micro Hei'
    local link='wqy-microhei.ttc,WenQuanYi Micro Hei'
    local name
    "$wine" reg add "$nt\FontSubstitutes" /v "MS Shell Dlg" /d "$face" /f
    "$wine" reg add "$nt\FontSubstitutes" /v "MS Shell Dlg 2" /d "$face" /f
    for name in Tahoma "Microsoft Sans Serif" "Segoe UI" Verdana "Verdana Bold" Arial \
        "Times New Roman" "Lucida Sans Unicode"; do
        "$wine" reg add "$nt\FontLink\SystemLink" /v "$name" /t REG_MULTI_SZ /d "$link" /f
    done
    # Wine draws the frames' buttons with its Marlett face (Debian: fonts-wine), which
    # it finds in the prefix's font folder.
    if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
        cp /usr/share/wine/fonts/marlett.ttf "$dir/prefix/drive_c/windows/Fonts/"
    fi
    # One X window for the whole Windows desktop: Wine draws the frames and captions.
    "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
    "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f
}

start_xvfb() {
    if [ -s "$xvfb_pid_file" ] && kill -0 "$(cat "$xvfb_pid_file")" 2>/dev/null; then
        return 0
    fi
    command -v Xvfb >/dev/null || { echo "windows gui tests skipped: Xvfb is not installed" >&2; exit 77; }
    local fifo="$dir/xvfb.fifo"
    rm -f "$fifo" "$display_file"
    mkfifo "$fifo"
    # -displayfd: the server picks a free display and tells it once it is ready.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" \
        </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$xvfb_pid_file"
    read -r -t 20 number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
    rm -f "$fifo"
    echo "$number" >"$display_file"
}

# "PID NAME" of each Wine process (its program is Wine's loader or server) started in
# this prefix (its WINEPREFIX in the process's environment), one a line. Scripts such as
# this one carry the variable too, but run another program.
left_processes() {
    local entry pid
    for entry in $(find /proc/[0-9]*/exe -maxdepth 0 -lname '*/wine*' 2>/dev/null); do
        pid="${entry#/proc/}"
        pid="${pid%/exe}"
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null |
            grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
        fi
    done
}

case "${1:-}" in
    gui-setup)
        "$0" setup
        wine="$(find_wine)"
        server="$(server_of "$wine")"
        if [ ! -f "$dir/prefix/.qxv-gui-ready" ]; then
            gui_registry </dev/null >/dev/null 2>&1
            "$server" -w
            touch "$dir/prefix/.qxv-gui-ready"
        fi
        start_xvfb
        echo "Xvfb for the gui prefix on $(gui_display)"
        ;;
    gui-stop)
        "$0" stop
        if [ -s "$xvfb_pid_file" ]; then
            kill "$(cat "$xvfb_pid_file")" 2>/dev/null || true
        fi
        rm -f "$xvfb_pid_file" "$display_file"
        ;;
    stop)
        wine="$(find_wine)" || exit 0
        server="$(server_of "$wine")"
        # -k ends every process of the prefix with its server; the server's socket
        # belongs to the prefix, so no other prefix (another build tree) is touched.
        "$server" -k 2>/dev/null || true
        for _ in $(seq 1 50); do
            [ -z "$(left_processes)" ] && exit 0
            sleep 0.2
        done
        ;;
    left)
        left_processes
        ;;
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
    test | gui)
        # As run, for a test runner that reads the output through a pipe: Wine's own
        # processes (services, device hosts) that the program starts inherit its output
        # and outlive it, so the program writes to files, shown once it has ended. gui:
        # on the Xvfb server of gui-setup.
        if [ "$1" = gui ]; then
            export DISPLAY
            DISPLAY="$(gui_display)"
        fi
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
        sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac
