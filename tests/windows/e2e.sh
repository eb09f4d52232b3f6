#!/usr/bin/env bash
# End to end on Windows: qx-vantorix-cli.exe under Wine upgrades the Linux simulated
# boards. Each board's pseudo-terminal link is one of the COM ports that wine.sh maps
# (COM7 ... COM12); the TCP upgrade service listens on loopback.
#
#   e2e.sh master   a master-family board on COM7: success; the run log has the same
#                   form, byte for byte, as the Linux tool's log of the same upgrade
#   e2e.sh slave    a slave-family board on COM8: automatic restart, download rate
#   e2e.sh silent   a board that never answers (COM9), and a COM port that does not exist
#   e2e.sh stop     Ctrl-C during the transfer (COM10): the run stops, the board is told
#   e2e.sh tcp      the receiver's upgrade service over TCP (a package named in Chinese);
#                   Wine does not tell which bytes the receiver acknowledged, so a
#                   receiver that takes no stream byte (--hold-stream) or never closes
#                   after the package (--stay-open) fails the run, each with its reason
#   e2e.sh station  two boards at once (a slave board on COM11 and a TCP receiver) with
#                   --report and --log-dir named in Chinese: a run log per board in that
#                   folder and one record per board
#   e2e.sh names    what Windows names mean: a path with a leading slash is no option
#                   (check /path/x.pkg), and COM8: (a colon), NUL, CON and LPT1 get
#                   their own diagnosis, not "in use"
#   e2e.sh help     qx-vantorix.exe (QXV_GUI_EXE) answers --help and --version on its
#                   standard output, in the headless prefix: no display, no window, no
#                   run log
#   e2e.sh signed   check names the signer of a package signed with minisign (a key named
#                   with --trust), and refuses an unsigned one once the trusted-keys folder
#                   (QXV_TRUSTED_KEYS_DIR, a Windows path) holds a key
#
# The same boards upgraded by the GUI (qx-vantorix's wizard and window, run in-process
# by the GUI test program QXV_GUI_TEST on the Xvfb server of wine.sh gui-setup):
#   e2e.sh gui-master  a master-family board on COM7
#   e2e.sh gui-slave   a slave-family board on COM8, automatic restart, download rate
#   e2e.sh gui-tcp     the receiver's upgrade service on 127.77.0.1, port 3453
#   e2e.sh gui-fail    a slave board on COM9 that reports failure: red bar, Start again
#   e2e.sh gui-close   the window closed during the transfer (COM10): the board is told
#   e2e.sh gui-back    a board that fails (COM11), then Settings and the board on COM12
#   e2e.sh gui-station the station window from the command line: COM13 to COM15, COM14 failing
#   e2e.sh gui-wizard-station  the wizard with COM13 and COM15 ticked opens the station window
#   e2e.sh gui-continuous  the station window in continuous mode on COM15: a board upgraded,
#                   unplugged (its link goes) when the test says so, another board plugged
#                   in behind the same name and upgraded in turn
#
# Needs QXV_WINE (wine.sh), QXV_CLI_EXE (QXV_GUI_TEST for gui-*), QXV_HOST_SIM and
# QXV_HOST_CLI (the Linux build's simulator and command line tool) and QXV_E2E_DIR;
# exit 77 (skipped) without them.
set -uo pipefail
scenario="${1:?scenario}"

program=QXV_CLI_EXE
[[ "$scenario" == gui-* ]] && program=QXV_GUI_TEST
[ "$scenario" = help ] && program=QXV_GUI_EXE
for need in QXV_WINE "$program" QXV_HOST_SIM QXV_HOST_CLI QXV_E2E_DIR; do
    if [ -z "${!need:-}" ]; then
        echo "windows end-to-end test skipped: $need is not set (configure the cross build with"
        echo "-DQXV_HOST_SIM=... -DQXV_HOST_CLI=... from a Linux build)"
        exit 77
    fi
done
for tool in "$QXV_HOST_SIM" "$QXV_HOST_CLI" "${!program}"; do
    [ -x "$tool" ] || { echo "FAIL: $tool is missing" >&2; exit 1; }
done

# The scenarios read the programs' Chinese texts, whatever the language of Wine's own
# interface: the display language is Chinese unless QXV_LANG says otherwise.
export QXV_LANG="${QXV_LANG:-zh}"

work="$QXV_E2E_DIR/$scenario"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
}
trap cleanup EXIT

fail() {
    echo "FAIL ($scenario): $*" >&2
    for f in "$work"/*.log "$work"/*/out.txt "$work"/*/err.txt; do
        [ -f "$f" ] && { echo "--- $f"; tail -n 30 "$f"; } >&2
    done
    exit 1
}

# Packages of both families, made by the Linux tool from random images.
make_packages() {
    head -c 6000 /dev/urandom >daemon.bin
    head -c 40000 /dev/urandom >boot.bin
    head -c 60000 /dev/urandom >app.bin
    head -c "${1:-200000}" /dev/urandom >image.bin
    "$QXV_HOST_CLI" pack --product KA731 -o master.pkg --daemon daemon.bin \
        --module boot:0:boot.bin --module app:1:app.bin >/dev/null || fail "pack KA731"
    "$QXV_HOST_CLI" pack --product KC6E9 -o slave.pkg image.bin >/dev/null || fail "pack KC6E9"
}

# start_sim NAME LINE_PATTERN ARGS...: a simulator in the background, up and ready.
start_sim() {
    local name="$1" pattern="$2" i
    shift 2
    "$QXV_HOST_SIM" "$@" >"sim-$name.log" 2>&1 &
    pids+=($!)
    for i in $(seq 1 100); do
        grep -qE "$pattern" "sim-$name.log" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "simulator $name did not start"
}

com_link() {
    "$QXV_WINE" com "$1"
}

# run_exe DIR ARGS...: the .exe in DIR (its run log lands there); sets rc.
run_exe() {
    local dir="$1"
    shift
    mkdir -p "$dir"
    (cd "$dir" && timeout 150 "$QXV_WINE" run "$QXV_CLI_EXE" "$@" </dev/null >out.txt 2>err.txt)
    rc=$?
}

the_log() {
    local logs=("$1"/QX_Vantorix_Log*.txt)
    [ -f "${logs[0]}" ] || fail "no run log in $1"
    echo "${logs[0]}"
}

# A run log's text (UTF-8) with every time stamp and the given texts replaced by
# placeholders, after checking that it is UTF-16LE with a byte-order mark: what stays is
# the form, line ends included.
log_form() {
    local file="$1"
    shift
    [ "$(head -c 2 "$file" | od -An -tx1 | tr -d ' ')" = "fffe" ] || return 1
    [ $(($(stat -c %s "$file") % 2)) = 0 ] || return 1
    iconv -f UTF-16LE -t UTF-8 "$file" >"$file.utf8" || return 1
    perl -e '
        local $/;
        my $text = <STDIN>;
        while (@ARGV) {
            my ($from, $to) = splice(@ARGV, 0, 2);
            $text =~ s/\Q$from\E/$to/g;
        }
        $text =~ s/\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} => /<stamp> => /g;
        print $text;' "$@" <"$file.utf8"
}

# The run log ends with the program's last line, CR LF included.
expect_log_end() {
    tail -c 48 "$1" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | grep -q "运行结束!"$'\r' ||
        fail "$1 does not end with the last line"
}

expect_in() {
    grep -qF -- "$2" "$1" || fail "'$2' not in $1"
}

# await_in FILE TEXT: what another process writes on its own time (a simulator's account
# of how a transfer ended reaches its log after the .exe has gone): up to 20 s for it.
await_in() {
    local i
    for i in $(seq 1 200); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "'$2' not in $1 after 20 s"
}

# The Windows path Wine gives a Linux folder (drive Z: is /).
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# expect_linux_form DIR: the Linux tool upgrades the master board on linux-board with
# master.pkg; the run log in DIR (a Windows program's, on COM7) must hold the same lines
# in the same bytes once stamps, the package path and the port agree.
expect_linux_form() {
    local dir="$1"
    (mkdir -p "$work/linux" && cd "$work/linux" &&
        "$QXV_HOST_CLI" upgrade "$work/master.pkg" --port "$work/linux-board" >out.txt 2>err.txt) ||
        fail "the Linux tool's upgrade failed"
    log_form "$(the_log "$dir")" "$(windows_path "$work/master.pkg")" "<package>" "COM7" "<port>" \
        >"$dir.form" || fail "the run log in $dir is malformed"
    log_form "$(the_log linux)" "$work/master.pkg" "<package>" "$work/linux-board" "<port>" \
        >linux.form || fail "the Linux run log is malformed"
    cmp -s "$dir.form" linux.form || {
        diff linux.form "$dir.form" >&2
        fail "the run logs differ in form"
    }
}

# run_gui CASE VAR=VALUE...: one case of the GUI test program, the given variables set
# for it; fails the scenario when the case does not pass.
run_gui() {
    local case="$1"
    shift
    env "$@" timeout 280 "$QXV_WINE" gui "$QXV_GUI_TEST" --gtest_filter="AppRun.$case" \
        --gtest_brief=1 </dev/null >gui.log 2>&1
    local status=$?
    grep -q "PASSED.*1 test" gui.log || fail "the GUI case $case ended with $status"
}

case "$scenario" in
    master)
        make_packages
        com=$(com_link 7)
        start_sim win "board on" master --link "$com"
        start_sim linux "board on" master --link "$work/linux-board"
        run_exe win upgrade ../master.pkg --port COM7
        [ "$rc" = 0 ] || fail "the .exe's upgrade ended with $rc"
        expect_in win/out.txt "升级成功完成!"
        expect_linux_form win
        ;;
    slave)
        make_packages
        com=$(com_link 8)
        start_sim slave "slave board on" slave --link "$com" --expect slave.pkg
        run_exe win upgrade ../slave.pkg --port COM8 --auto-restart --download-baud 460800
        [ "$rc" = 0 ] || fail "the .exe's upgrade ended with $rc"
        expect_in win/out.txt "板卡升级成功!"
        expect_log_end "$(the_log win)"
        ;;
    silent)
        make_packages 20000
        com=$(com_link 9)
        start_sim silent "slave board on" slave --link "$com" --silent
        run_exe win upgrade ../slave.pkg --port COM9
        [ "$rc" = 1 ] || fail "a silent board ended with $rc, not 1"
        expect_in win/out.txt "进入升级状态未成功"
        expect_in win/out.txt "升级失败!"
        # The ports command lists the board's port, not a mapped port with nothing behind.
        timeout 60 "$QXV_WINE" run "$QXV_CLI_EXE" ports >ports.raw 2>&1 </dev/null ||
            fail "ports failed"
        tr -d '\r' <ports.raw >ports.txt
        grep -qx "COM9" ports.txt || fail "ports does not list COM9"
        grep -q "^COM12" ports.txt && fail "ports lists COM12, which has no device"
        # A port that nothing stands behind: named, with what to do, in the notes'
        # language (Chinese here); the run log keeps the English words.
        run_exe missing upgrade ../slave.pkg --port COM31
        [ "$rc" = 1 ] || fail "a missing port ended with $rc, not 1"
        expect_in missing/err.txt "串口 COM31 不存在"
        iconv -f UTF-16LE -t UTF-8 "$(the_log missing)" |
            grep -qF "serial port COM31 does not exist" || fail "the run log lacks the diagnosis"
        ;;
    stop)
        make_packages 400000
        com=$(com_link 10)
        start_sim stop "slave board on" slave --link "$com" --expect slave.pkg --block-delay-ms 30
        mkdir -p win
        (cd win && exec "$QXV_WINE" run "$QXV_CLI_EXE" upgrade ../slave.pkg --port COM10 \
            --auto-restart </dev/null >out.txt 2>err.txt) &
        exe=$!
        for i in $(seq 1 300); do
            grep -q "下载升级包进行中" win/out.txt 2>/dev/null && break
            kill -0 "$exe" 2>/dev/null || fail "the .exe ended before the transfer"
            sleep 0.1
        done
        grep -q "下载升级包进行中" win/out.txt || fail "the transfer did not start"
        sleep 1
        kill -INT "$exe"
        for i in $(seq 1 300); do
            kill -0 "$exe" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$exe" 2>/dev/null && { kill -KILL "$exe"; fail "Ctrl-C did not end the run"; }
        wait "$exe"
        rc=$?
        # Ctrl-C ends the run through its failure ending with the status shells expect.
        [ "$rc" = 130 ] || fail "a stopped run ended with $rc, not 130"
        # A Chinese Windows (the prefix runs in zh_CN) gets the tool's notes in Chinese.
        expect_in win/err.txt "正在停止升级"
        await_in sim-stop.log "the sender cancelled"
        expect_in win/out.txt "升级失败!"
        log_form "$(the_log win)" >/dev/null || fail "the stopped run's log is malformed"
        expect_log_end "$(the_log win)"
        ;;
    tcp)
        make_packages
        start_sim tcp "tcp upgrade service on" tcp --listen 127.0.0.1:0 --package slave.pkg \
            --model KC6E9
        port=$(grep -m1 -oE "tcp upgrade service on [^ ]+" sim-tcp.log | sed 's/.*://')
        # A package name in Chinese reaches the program whole (the wide command line)
        # and opens (a wide path), whatever the code page.
        cp slave.pkg "固件升级包.pkg"
        run_exe win upgrade "../固件升级包.pkg" --tcp "127.0.0.1:$port"
        [ "$rc" = 0 ] || fail "the .exe's TCP upgrade ended with $rc"
        expect_in win/out.txt "Updating done successfully!!!"
        iconv -f UTF-16LE -t UTF-8 "$(the_log win)" | grep -qF "$(windows_path "$work/固件升级包.pkg")" ||
            fail "the run log does not name the package whole"
        # Receivers that never confirm the package, side by side (each waits 30 s).
        start_sim hold "tcp upgrade service on" tcp --listen 127.0.0.1:0 --hold-stream
        start_sim open "tcp upgrade service on" tcp --listen 127.0.0.1:0 --stay-open
        runs=()
        for kind in hold open; do
            port=$(grep -m1 -oE "tcp upgrade service on [^ ]+" "sim-$kind.log" | sed 's/.*://')
            (run_exe "$kind" --lang en upgrade ../slave.pkg --tcp "127.0.0.1:$port"
                echo "$rc" >"$kind.rc") &
            runs+=($!)
        done
        wait "${runs[@]}"
        for kind in hold open; do
            [ "$(cat "$kind.rc")" = 1 ] || fail "the $kind receiver's run ended with $(cat "$kind.rc")"
            expect_in "$kind/out.txt" "Update FW writing failed!"
            expect_in "$kind/out.txt" "Updating done Failed!!!"
        done
        expect_in hold/err.txt "made no progress for 30 s"
        expect_in hold/err.txt "this computer's system does not tell how many the receiver acknowledged"
        expect_in open/err.txt "the receiver did not close the connection within 30 s of the package's end (all 200048 bytes were sent)"
        ;;
    station)
        make_packages
        com=$(com_link 11)
        start_sim station "slave board on" slave --link "$com" --expect slave.pkg
        start_sim tcp "tcp upgrade service on" tcp --listen 127.0.0.1:0 --package slave.pkg \
            --model KC6E9
        port=$(grep -m1 -oE "tcp upgrade service on [^ ]+" sim-tcp.log | sed 's/.*://')
        # The record file and the run logs' folder named in Chinese: their paths go to the
        # system as wide paths, never through the ANSI code page.
        mkdir -p 运行日志
        run_exe win upgrade ../slave.pkg --port COM11 --tcp "127.0.0.1:$port" --auto-restart \
            --download-baud 460800 --report ../生产记录.csv --log-dir ../运行日志
        [ "$rc" = 0 ] || fail "the .exe's two-board upgrade ended with $rc"
        expect_in win/out.txt "[COM11] "
        expect_in win/out.txt "[127.0.0.1:$port] "
        expect_in win/out.txt "2 of 2 boards upgraded"
        for tag in COM11 "127.0.0.1-$port"; do
            log=(运行日志/QX_Vantorix_Log*_"$tag".txt)
            [ -f "${log[0]}" ] || fail "no run log of $tag"
            log_form "${log[0]}" >/dev/null || fail "the run log of $tag is malformed"
            expect_log_end "${log[0]}"
        done
        # One header and a row per board: succeeded, the package's SHA-256, the board's
        # own run log, start and end stamps with their zone, and nothing to explain.
        [ -f 生产记录.csv ] || fail "no record written"
        sha=$(sha256sum slave.pkg | cut -d' ' -f1)
        stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}'
        [ "$(head -n 1 生产记录.csv)" = "start_time,end_time,target,package,package_sha256,product,family,tool_version,duration_s,bytes_sent,blocks_resent,timeouts,verdict,failing_line,run_log,signature,signer_key_id,explanation" ] ||
            fail "the record's header is not the first line"
        [ "$(wc -l <生产记录.csv)" = 3 ] || fail "the record does not hold two boards"
        for row in "COM11,slave.pkg,$sha,KC6E9,slave,.*,succeeded,,[^,]*运行日志.QX_Vantorix_Log[0-9]{14}_COM11\.txt,unsigned,," \
            "127\.0\.0\.1:$port,slave.pkg,$sha,KC6E9,slave,.*,succeeded,,[^,]*运行日志.QX_Vantorix_Log[0-9]{14}_127\.0\.0\.1-$port\.txt,unsigned,,"; do
            grep -qE "^$stamp,$stamp,$row\$" 生产记录.csv || fail "no record matches $row"
        done
        ;;
    names)
        make_packages 20000
        # A slash starts a path here, as on every system (the package is in this folder,
        # which Wine shows on drive Z:, the current drive).
        run_exe win check "$work/slave.pkg"
        [ "$rc" = 0 ] || fail "check of a path with a leading slash ended with $rc"
        expect_in win/out.txt "product:        KC6E9"
        run_exe colon upgrade ../slave.pkg --port COM8:
        [ "$rc" = 1 ] || fail "COM8: ended with $rc, not 1"
        expect_in colon/err.txt "COM8: 不是串口名称: 请去掉末尾的冒号, 写作 COM8."
        iconv -f UTF-16LE -t UTF-8 "$(the_log colon)" |
            grep -qF "COM8: is no port name: write COM8, without the colon." ||
            fail "the run log lacks the colon's diagnosis"
        for device in NUL con LPT1; do
            run_exe "other-$device" upgrade ../slave.pkg --port "$device"
            [ "$rc" = 1 ] || fail "$device ended with $rc, not 1"
            expect_in "other-$device/err.txt" "$device 不是串口, 而是 Windows 的另一种设备"
            grep -qF "正被其他程序占用" "other-$device/err.txt" && fail "$device is called in use"
        done
        ;;
    help)
        for args in --help -h "--lang en --help" --version -V; do
            dir="run-${args// /_}"
            mkdir -p "$dir"
            # shellcheck disable=SC2086
            (cd "$dir" && timeout 60 "$QXV_WINE" run "$QXV_GUI_EXE" $args </dev/null >out.txt 2>err.txt)
            rc=$?
            [ "$rc" = 0 ] || fail "qx-vantorix.exe $args ended with $rc"
            tr -d '\r' <"$dir/out.txt" >"$dir/out.lf"
            case "$args" in
                *-V | *--version) grep -qxE "qx-vantorix [0-9]+\.[0-9]+\.[0-9]+" "$dir/out.lf" ||
                    fail "qx-vantorix.exe $args printed no version" ;;
                *) expect_in "$dir/out.lf" "Usage: qx-vantorix [OPTIONS]"
                   expect_in "$dir/out.lf" "Exit code: 0" ;;
            esac
            compgen -G "$dir/QX_Vantorix_Log*" >/dev/null && fail "qx-vantorix.exe $args wrote a run log"
        done
        ;;
    gui-master)
        make_packages
        start_sim master "board on" master --link "$(com_link 7)"
        start_sim linux "board on" master --link "$work/linux-board"
        mkdir -p gui
        run_gui WholeUpgradeThroughTheWizardAndTheWindow \
            QXV_GUI_PACKAGE="$(windows_path "$work/master.pkg")" QXV_GUI_PORT=COM7 \
            QXV_GUI_SUCCESS="升级成功完成!" QXV_GUI_RUN_DIR="$(windows_path "$work/gui")"
        expect_linux_form gui
        ;;
    gui-slave)
        make_packages
        start_sim slave "slave board on" slave --link "$(com_link 8)" --expect slave.pkg
        run_gui WholeUpgradeThroughTheWizardAndTheWindow \
            QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_PORT=COM8 \
            QXV_GUI_AUTO_RESTART=1 QXV_GUI_SUCCESS="板卡升级成功!"
        ;;
    gui-tcp)
        make_packages
        # The GUI always connects to port 3453; an address of its own on the loopback
        # network keeps this service apart from anything else on that port.
        start_sim tcp "tcp upgrade service on" tcp --listen 127.77.0.1:3453 \
            --package slave.pkg --model KC6E9
        run_gui WholeUpgradeThroughTheWizardAndTheWindow \
            QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_RECEIVER=127.77.0.1 \
            QXV_GUI_SUCCESS="Updating done successfully!!!"
        ;;
    gui-fail)
        make_packages 20000
        start_sim fail "slave board on" slave --link "$(com_link 9)" --fail
        run_gui FailedRunTurnsTheBarRedAndStartRunsAgain \
            QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_PORT=COM9 \
            QXV_GUI_AUTO_RESTART=1
        ;;
    gui-close)
        make_packages 400000
        start_sim close "slave board on" slave --link "$(com_link 10)" --expect slave.pkg \
            --block-delay-ms 30
        run_gui ClosingTheWindowDuringARunStopsIt \
            QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_PORT=COM10 \
            QXV_GUI_AUTO_RESTART=1
        await_in sim-close.log "the sender cancelled"
        ;;
    gui-back)
        make_packages 20000
        start_sim fail "slave board on" slave --link "$(com_link 11)" --fail
        start_sim good "slave board on" slave --link "$(com_link 12)" --expect slave.pkg
        run_gui SettingsLeadBackToTheWizardAfterAFailure \
            QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_PORT=COM11 \
            QXV_GUI_SECOND_PORT=COM12 QXV_GUI_AUTO_RESTART=1
        ;;
    gui-station)
        make_packages 20000
        start_sim s13 "slave board on" slave --link "$(com_link 13)" --expect slave.pkg
        start_sim s14 "slave board on" slave --link "$(com_link 14)" --fail
        start_sim s15 "slave board on" slave --link "$(com_link 15)" --expect slave.pkg
        mkdir -p gui
        env QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_PORTS=COM13,COM14,COM15 \
            QXV_GUI_RUN_DIR="$(windows_path "$work/gui")" timeout 280 "$QXV_WINE" gui \
            "$QXV_GUI_TEST" --gtest_filter="StationWindow.ThreeComPortsOneFailing" --gtest_brief=1 </dev/null >gui.log 2>&1
        grep -q "PASSED.*1 test" gui.log || fail "the station window case failed"
        ;;
    gui-continuous)
        make_packages 20000
        start_sim first "slave board on" slave --link "$(com_link 15)" --expect slave.pkg
        mkdir -p gui
        env QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_PORTS=COM15 \
            QXV_GUI_RUN_DIR="$(windows_path "$work/gui")" timeout 280 "$QXV_WINE" gui \
            "$QXV_GUI_TEST" --gtest_filter="StationWindow.Continuous*" --gtest_brief=1 \
            </dev/null >gui.log 2>&1 &
        gui=$!
        pids+=("$gui")
        # The test says when to unplug the board and when to plug in the next one.
        for step in unplug plug; do
            for i in $(seq 1 2400); do
                [ -f gui/$step ] && break
                kill -0 "$gui" 2>/dev/null || break
                sleep 0.1
            done
            [ -f gui/$step ] || break
            if [ "$step" = unplug ]; then
                kill "${pids[0]}"
                wait "${pids[0]}" 2>/dev/null
                rm -f "$(com_link 15)"
            else
                start_sim second "slave board on" slave --link "$(com_link 15)" --expect slave.pkg
            fi
        done
        wait "$gui"
        grep -q "PASSED.*1 test" gui.log || fail "the continuous station case failed"
        ;;
    gui-wizard-station)
        make_packages 20000
        start_sim s13 "slave board on" slave --link "$(com_link 13)" --expect slave.pkg
        start_sim s15 "slave board on" slave --link "$(com_link 15)" --expect slave.pkg
        mkdir -p gui
        run_gui SeveralPortsTickedOpenTheStation \
            QXV_GUI_PACKAGE="$(windows_path "$work/slave.pkg")" QXV_GUI_PORTS=COM13,COM15 \
            QXV_GUI_AUTO_RESTART=1 QXV_GUI_RUN_DIR="$(windows_path "$work/gui")"
        ;;
    signed)
        command -v minisign >/dev/null || fail "minisign is not installed (scripts/deps.sh installs it)"
        make_packages 20000
        minisign -G -W -p release.pub -s release.key </dev/null >minisign.log 2>&1 ||
            fail "minisign -G"
        minisign -S -s release.key -m slave.pkg -t "release 4.1.5 for 固件" </dev/null \
            >>minisign.log 2>&1 || fail "minisign -S"
        id=$(sed -n '1s/^untrusted comment: minisign public key //p' release.pub)
        [ -n "$id" ] || fail "no key id in release.pub"
        run_exe named check ../slave.pkg --trust ../release.pub
        [ "$rc" = 0 ] || fail "check of the signed package ended with $rc"
        expect_in named/out.txt "signature:      good signature by key $id"
        expect_in named/out.txt "signer key id:  $id (prehashed form)"
        expect_in named/out.txt "trusted comment: release 4.1.5 for 固件"
        mkdir -p keys
        cp release.pub keys/
        export QXV_TRUSTED_KEYS_DIR
        QXV_TRUSTED_KEYS_DIR="$(windows_path "$work/keys")"
        run_exe folder check ../master.pkg
        [ "$rc" = 2 ] || fail "check of an unsigned package with a trusted key ended with $rc"
        # The tool's notes speak the chosen language (Chinese here); the reason is English.
        expect_in folder/err.txt "升级包被拒绝: the package has no good signature by a trusted key: no signature"
        run_exe folder-signed check ../slave.pkg
        [ "$rc" = 0 ] || fail "check of the signed package with the folder's key ended with $rc"
        expect_in folder-signed/out.txt "accepted: a good signature by a trusted key (1 set up)"
        ;;
    *)
        echo "unknown scenario $scenario" >&2
        exit 2
        ;;
esac
echo "windows end to end ($scenario): passed"
