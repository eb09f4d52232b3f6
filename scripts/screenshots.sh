#!/usr/bin/env bash
# Pictures of the GUIs for the README, in docs/screenshots:
#   - the Windows GUI under Wine, windows-*.png: the wizard's welcome and serial pages and
#     the upgrade window during a transfer in Chinese; every wizard page and the upgrade
#     window during a transfer in English (*-en.png); the station window during a run
#     and at its end, in both languages; the serial page with several ports ticked and
#     the network page with several receivers, in both languages. The GUI test program plays the
#     operator against a simulated board, as in the tests; at each picture it asks for
#     one (a request file with the window's place) and waits, and this script takes it
#     from the Xvfb server with ImageMagick's import;
#   - the Windows GUI at 192 DPI, *-192dpi.png: the welcome page and the package page;
#   - the Qt GUI in English, *-en.png: every wizard page and a failed run in the upgrade
#     window, from its test under the offscreen platform (tests/ui); in Chinese, the
#     board writing its firmware with the wait's limit, and a failed TCP run; the station
#     window in both languages (station-*.png), from its test.
#
#   scripts/screenshots.sh [LINUX_BUILD_DIR]
#
# LINUX_BUILD_DIR (default build-test) holds the Linux qx-vantorix-sim, qx-vantorix-cli and
# the Qt GUI's tests; the cross build is QXV_WINDOWS_BUILD_DIR (default build-test-win), as
# for scripts/windows-test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

host_build="${1:-$root/build-test}"
build="${QXV_WINDOWS_BUILD_DIR:-$root/build-test-win}"
for tool in "$host_build/sim/qx-vantorix-sim" "$host_build/src/cli/qx-vantorix-cli"; do
    [ -x "$tool" ] || { echo "$tool is missing: build the Linux tools first" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target windows_gui_test -j "$(nproc)"

export QXV_WINE_DIR="$build/wine-shots"
export QXV_WINE="$root/tests/windows/wine.sh"
"$QXV_WINE" gui-setup
trap '"$QXV_WINE" gui-stop' EXIT
display=":$(cat "$QXV_WINE_DIR/xvfb.display")"

shots="$build/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
export QXV_SCREENSHOT_DIR="$shots"

# Answers the requests until the file "done" appears: the Wine desktop (one X window
# that holds every Windows window with its frame) cut to the requested place.
answer_requests() {
    local request name
    while [ ! -f "$shots/done" ]; do
        for request in "$shots"/*.request; do
            [ -f "$request" ] || continue
            name="$(basename "$request" .request)"
            import -display "$display" -window "Default - Wine desktop" \
                -crop "$(cat "$request")" +repage "$shots/$name.tmp.png"
            mv "$shots/$name.tmp.png" "$shots/$name.png"
            rm -f "$request"
        done
        sleep 0.1
    done
}
answer_requests &
answering=$!

status=0
(cd "$build" && QXV_LANG=zh "$QXV_WINE" gui tests/windows/windows_gui_test.exe \
    --gtest_filter=AppRun.CancelOnTheWelcomePage* >/dev/null) || status=$?
# The upgrade window during a transfer, and the station window on three boards (one
# failing), in both languages.
for scenario in gui-close gui-station gui-wizard-station gui-continuous; do
    for language in zh en; do
        QXV_LANG=$language QXV_GUI_TEST="$build/tests/windows/windows_gui_test.exe" \
            QXV_HOST_SIM="$host_build/sim/qx-vantorix-sim" \
            QXV_HOST_CLI="$host_build/src/cli/qx-vantorix-cli" \
            QXV_E2E_DIR="$build/screenshots-$scenario-$language" \
            tests/windows/e2e.sh "$scenario" >/dev/null || status=$?
    done
done
QXV_LANG=zh QXV_GUI_TEST="$build/tests/windows/windows_gui_test.exe" QXV_HOST_SIM="$host_build/sim/qx-vantorix-sim" \
    QXV_HOST_CLI="$host_build/src/cli/qx-vantorix-cli" QXV_E2E_DIR="$build/screenshots-run" \
    tests/windows/e2e.sh gui-back >/dev/null || status=$?
(cd "$build" && QXV_LANG=en "$QXV_WINE" gui tests/windows/windows_gui_test.exe \
    --gtest_filter=DisplayLanguage.* >/dev/null) || status=$?
# The network page with several receivers, in both languages.
for language in zh en; do
    (cd "$build" && QXV_LANG=$language "$QXV_WINE" gui tests/windows/windows_gui_test.exe \
        --gtest_filter=WizardTest.ReceiverAddressList* >/dev/null) || status=$?
done
# The wizard on a screen at 200 % (192 DPI): the welcome page in Chinese, every page in
# English; the prefix goes back to 96 DPI afterwards.
dpi_key='HKCU\Control Panel\Desktop'
"$QXV_WINE" run reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
(cd "$build" && QXV_LANG=zh "$QXV_WINE" gui tests/windows/windows_gui_test.exe \
    --gtest_filter=AppRun.CancelOnTheWelcomePage* >/dev/null) || status=$?
(cd "$build" && QXV_LANG=en "$QXV_WINE" gui tests/windows/windows_gui_test.exe \
    --gtest_filter=DisplayLanguage.* >/dev/null) || status=$?
"$QXV_WINE" run reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
touch "$shots/done"
wait "$answering"
[ "$status" = 0 ] || { echo "a run for the pictures failed" >&2; exit 1; }

for name in windows-wizard-welcome windows-wizard-serial windows-upgrade-window \
    windows-upgrade-failed \
    windows-wizard-{welcome,package,link-type,network,serial,summary}-en \
    windows-upgrade-window-en windows-wizard-welcome-192dpi windows-wizard-package-en-192dpi \
    windows-station-{running,ended,continuous}{,-en} windows-wizard-serial-ports{,-en} \
    windows-wizard-network-list{,-en}; do
    [ -f "$shots/$name.png" ] || { echo "no picture $name" >&2; exit 1; }
    cp "$shots/$name.png" docs/screenshots/
    echo "docs/screenshots/$name.png"
done

# The Qt GUI in English, the upgrade window's waits and failures, and the station window in
# both languages, from their tests.
cmake --build "$host_build" --target test_ui_display_language_test test_ui_window_main_test \
    test_ui_station_window_test test_ui_command_line_run_test -j "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$host_build" \
    -R '^test_ui_(display_language|window_main|station_window|command_line_run)_test$' \
    --output-on-failure >/dev/null
for name in wizard-{welcome,package,link-type,network,serial,summary-tcp,summary-com}-en \
    main-window-en main-window-flashing main-window-tcp-failed station-{running,ended}{,-en} \
    station-continuous station-locked; do
    picture="$host_build/tests/screenshots/$name.png"
    [ -f "$picture" ] || { echo "no picture $name" >&2; exit 1; }
    cp "$picture" docs/screenshots/
    echo "docs/screenshots/$name.png"
done
