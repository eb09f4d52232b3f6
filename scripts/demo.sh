#!/usr/bin/env bash
# The main job on simulated hardware: installs what is missing, builds the tools,
# makes a sample package for each board family and upgrades three simulated boards
# with qx-vantorix-cli: a slave board over its serial link, a master board over its
# serial link, and a receiver's TCP upgrade service on loopback.
#
#   scripts/demo.sh            the three upgrades, in the terminal
#   scripts/demo.sh --gui      the simulated boards, and the GUI to rehearse the wizard
#   scripts/demo.sh --station  a production line: four boards at once (two slave boards on
#                              serial links, two TCP receivers), a record of each board in
#                              a CSV file, and the summary
#
# Exits non-zero if any upgrade failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

gui=0
station=0
case "${1:-}" in
    --gui) gui=1 ;;
    --station) station=1 ;;
    "") ;;
    -h | --help)
        sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: scripts/demo.sh [--gui | --station]" >&2
        exit 2
        ;;
esac

source scripts/deps.sh
qxv_install_deps

build="${QXV_DEMO_BUILD_DIR:-$root/build-demo}"
echo "== building (Release) in $build"
targets=(--target qx-vantorix-cli --target qx-vantorix-sim)
ui=OFF
if [ "$gui" = 1 ]; then
    ui=ON
    targets+=(--target qx-vantorix)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXV_BUILD_TESTS=OFF \
    -DQXV_BUILD_BENCH=OFF -DQXV_BUILD_UI=$ui >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
cli="$build/src/cli/qx-vantorix-cli"
sim="$build/sim/qx-vantorix-sim"

work="$root/demo-run"
mkdir -p "$work"
cd "$work"
rm -rf board-*.log run-slave run-master run-tcp run-station

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

echo "== making sample packages in $work"
head -c 300000 /dev/urandom >slave-image.bin
head -c 6000 /dev/urandom >daemon.bin
head -c 40000 /dev/urandom >module-boot.bin
head -c 90000 /dev/urandom >module-app.bin
"$cli" pack --force --product KC6E9 -o sample-KC6E9.pkg slave-image.bin
"$cli" pack --force --product KA731 -o sample-KA731.pkg --daemon daemon.bin \
    --module boot:0:module-boot.bin --module app:1:module-app.bin

# Waits until a simulator's log holds a line matching $2; prints the line.
wait_for_line() {
    local file="$1" pattern="$2" i
    for i in $(seq 1 100); do
        if grep -m1 -E "$pattern" "$file" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    echo "demo: the simulator did not start; its output:" >&2
    cat "$file" >&2 || true
    return 1
}

if [ "$station" = 1 ]; then
    echo "== starting two slave boards and two TCP receivers"
    "$sim" slave --link "$work/station-board" --count 2 --expect sample-KC6E9.pkg \
        >board-station.log 2>&1 &
    pids+=($!)
    "$sim" tcp --count 2 --listen 127.0.0.1:0 --package sample-KC6E9.pkg --model KC6E9 \
        >board-station-tcp.log 2>&1 &
    pids+=($!)
    wait_for_line board-station.log "slave board 2 on" >/dev/null
    wait_for_line board-station-tcp.log "tcp upgrade service 2 on" >/dev/null
    receivers=()
    for address in $(grep -o '127\.0\.0\.1:[0-9]*' board-station-tcp.log); do
        receivers+=(--tcp "$address")
    done
    mkdir -p run-station
    cd run-station
    echo "   (in $work/run-station) qx-vantorix-cli upgrade ../sample-KC6E9.pkg --port ... --tcp ..."
    status=0
    "$cli" upgrade ../sample-KC6E9.pkg --port "$work/station-board-1" \
        --port "$work/station-board-2" "${receivers[@]}" --auto-restart \
        --download-baud 460800 --report station-record.csv || status=$?
    echo
    echo "== the record, $work/run-station/station-record.csv:"
    cat station-record.csv
    echo "== run logs (UTF-16LE), one per board:"
    ls -1 QX_Vantorix_Log*.txt
    exit "$status"
fi

echo "== starting simulated boards"
"$sim" slave --link "$work/slave-board" --expect sample-KC6E9.pkg >board-slave.log 2>&1 &
pids+=($!)
"$sim" master --link "$work/master-board" >board-master.log 2>&1 &
pids+=($!)
# The GUI always connects to port 3453; the command line runs take any free port.
tcp_listen=127.0.0.1:0
if [ "$gui" = 1 ]; then
    tcp_listen=127.0.0.1:3453
fi
"$sim" tcp --listen "$tcp_listen" --package sample-KC6E9.pkg --model KC6E9 >board-tcp.log 2>&1 &
pids+=($!)
wait_for_line board-slave.log "slave board on" >/dev/null
wait_for_line board-master.log "master board on|board on" >/dev/null
tcp_line="$(wait_for_line board-tcp.log "tcp upgrade service on")"
tcp_port="${tcp_line##*:}"
echo "   slave board:   $work/slave-board"
echo "   master board:  $work/master-board"
echo "   TCP service:   127.0.0.1:$tcp_port"

if [ "$gui" = 1 ]; then
    app="$build/src/app/qx-vantorix"
    echo "== opening the GUI (choose $work/sample-KC6E9.pkg or sample-KA731.pkg;"
    echo "   COM: type $work/slave-board or $work/master-board; TCP: 127.0.0.1)"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        "$app"
    else
        echo "   no display: running it under xvfb-run and saving a screenshot to $work/gui.png"
        xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
            "$1" & app=$!
            sleep 4
            import -window root "$2"
            kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
            true' _ "$app" "$work/gui.png"
        ls -l "$work/gui.png"
    fi
    exit 0
fi

failed=0
run_upgrade() {
    local title="$1"
    shift
    echo
    echo "== $title"
    local dir="$1"
    shift
    mkdir -p "$work/$dir"
    echo "   (in $work/$dir) qx-vantorix-cli upgrade $*"
    if (cd "$work/$dir" && "$cli" upgrade "$@"); then
        echo "== $title: upgrade succeeded"
    else
        echo "== $title: upgrade FAILED (exit $?)"
        failed=1
    fi
}

run_upgrade "slave board (KC6E9) over its serial link" run-slave \
    ../sample-KC6E9.pkg --port "$work/slave-board" --auto-restart --download-baud 460800
run_upgrade "master board (KA731) over its serial link" run-master \
    ../sample-KA731.pkg --port "$work/master-board"
run_upgrade "receiver's TCP upgrade service (KC6E9)" run-tcp \
    ../sample-KC6E9.pkg --tcp "127.0.0.1:$tcp_port"

echo
echo "== run logs (UTF-16LE) in $work:"
ls -1 "$work"/run-*/QX_Vantorix_Log*.txt
echo "== simulator output: $work/board-*.log"
if [ "$failed" = 0 ]; then
    echo "== all three upgrades succeeded"
else
    echo "== at least one upgrade failed" >&2
fi
exit "$failed"
