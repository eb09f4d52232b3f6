// The Windows station window, opened by the program's command line on three COM ports
// that Wine maps to simulated slave boards, the second of which fails (e2e.sh
// gui-station): three rows with their verdicts, three run logs, three record rows. In
// continuous mode on one COM port, two boards in turn behind it (e2e.sh gui-continuous).

#include "ui/win32/station_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/said.h"
#include "core/text_catalogue.h"
#include "core/win32_text.h"
#include "gui_driver.h"
#include "session/command_line_run.h"
#include "session/gui_language.h"
#include "session/slot_waiter.h"
#include "session/station_profile.h"
#include "session/station_table.h"
#include "session/station_window_profile.h"
#include "support/log_reader.h"
#include "ui/win32/upgrade_window.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::test {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// "COM11,COM12" gives two parts: the comma at 5 moves from to 6, then the end at 11 moves it to
// 12, past the size. The <= keeps an empty part after a trailing comma, and an empty text gives
// one empty part, so the result is never empty.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t comma = std::min(text.find(',', from), text.size());
        parts.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return parts;
}

// A file that cannot be opened gives no lines, which the callers' size checks report; the newline
// at the end of the file adds no empty line.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A list cell's text as UTF-8.
std::string CellText(HWND list, int row, StationColumn column) {
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = static_cast<int>(column);
    item.pszText = text;
    item.cchTextMax = 256;
    // The row goes in wParam, the column in the item. The list writes straight into text, which
    // works between threads of one process; longer text is cut to 255 characters.
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return WideToUtf8(text);
}

// Tells e2e.sh what to do with the board: a file of that name in dir.
void Tell(const std::string& dir, const std::string& what) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // Tell returns.
    std::ofstream((std::filesystem::path(dir) / what).string()) << what << "\n";
}

// The station's command line from what e2e.sh sets: the package, the COM ports
// (QXV_GUI_PORTS, comma-separated) and the folder of the run logs and the record; options
// come after the package. false when e2e.sh did not start the case.
struct StationRun {
    std::vector<std::string> ports;
    std::string runDir, record;
    std::vector<std::string> arguments;
};
bool StationRunFromEnvironment(const std::vector<std::string>& options, StationRun* run) {
    const std::string package = Env("QXV_GUI_PACKAGE");
    const std::string ports = Env("QXV_GUI_PORTS");
    run->runDir = Env("QXV_GUI_RUN_DIR");
    if (package.empty() || ports.empty() || run->runDir.empty()) {
        return false;
    }
    run->ports = Split(ports);
    run->record = (std::filesystem::path(run->runDir) / "line.csv").string();
    // With the option --start and the ports COM11,COM12 the line reads: qx-vantorix.exe, the
    // package, --start, --report, the record, --log-dir, runDir, --port COM11, --port COM12. Each
    // port gets its own --port, in the order of QXV_GUI_PORTS.
    run->arguments = {"qx-vantorix.exe", package};
    run->arguments.insert(run->arguments.end(), options.begin(), options.end());
    run->arguments.insert(run->arguments.end(),
                          {"--report", run->record, "--log-dir", run->runDir});
    for (const std::string& port : run->ports) {
        run->arguments.insert(run->arguments.end(), {"--port", port});
    }
    return true;
}

// The program's run of its command line, with the Win32 faces.
int RunStationLine(const GuiCommandLine& line) {
    CommandLineFaces faces;
    faces.toolVersion = "9.9";
    return RunCommandLineUpgrade<win32::CQX_Vantorix_Wizard_Sheet, win32::CQX_Vantorix001Dlg,
                                 win32::StationWindow>(line, faces);
}

TEST(StationWindow, ThreeComPortsOneFailing) {
    StationRun run;
    if (!StationRunFromEnvironment({"--auto-restart", "--start"}, &run)) {
        GTEST_SKIP() << "started by e2e.sh with three simulated boards";
    }
    const std::string& runDir = run.runDir;
    const std::string& record = run.record;
    const std::vector<std::string>& arguments = run.arguments;
    GuiCommandLine line;
    std::string problem;
    ASSERT_TRUE(ParseGuiCommandLine(arguments, &line, &problem)) << problem;
    SetGuiLanguage(arguments);  // QXV_LANG: the pictures in each language

    // Built after SetGuiLanguage, because they are compared with what the window shows in that
    // language. Two boards end well and one fails.
    const std::string ended = StationCountsText({2, 1, 0, 0});
    const std::string failure = DisplayText(TextId::kUpgradeFailed);
    // Declared before op, whose destructor joins the thread: locals go in reverse order, so what
    // the script writes to outlives it. If the script ends early, the start values make the checks
    // below fail.
    int rows = 0;
    std::string counts, failedBox;
    Operator op([&] {
        HWND window = WaitForDialog(kMainWindowCaption);
        // ASSERT in the script returns from the script only; the Operator then cancels what is
        // open, so that the run on the main thread comes back.
        ASSERT_NE(window, nullptr);
        HWND list = GetDlgItem(window, win32::kStationList);
        // Waits for the counts to leave their first state, so that the picture shows a station at
        // work. An empty text, which Text also gives on a time-out, does not count as progress.
        ASSERT_TRUE(WaitUntil([&] {
            const std::string counts = ItemText(window, win32::kStationCounts);
            return !counts.empty() && counts != StationCountsText({0, 0, 0, 3});
        }));
        Snapshot(window, "windows-station-running");
        // The result is not looked at: the text is read once more below, so a time-out shows up in
        // the comparison with the counts reached.
        WaitUntil([&] { return ItemText(window, win32::kStationCounts) == ended; });
        counts = ItemText(window, win32::kStationCounts);
        rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        // The failed board's lines when its row is selected.
        LVITEMW state{};
        // stateMask names the bits to change and state their new values, so the row becomes
        // selected and focused. Rows count from 0: row 1 is the second port, the failing one.
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
        WaitUntil([&] {
            return ItemText(window, win32::kStationInfoBox).find(failure) != std::string::npos;
        });
        failedBox = ItemText(window, win32::kStationInfoBox);
        Snapshot(window, "windows-station-ended");
        Click(window, IDCANCEL);
    });
    const int code = RunStationLine(line);
    op.Done();

    EXPECT_EQ(code, 1);  // one board failed
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(counts, ended);
    EXPECT_NE(failedBox.find(failure), std::string::npos) << failedBox;
    SetDisplayLanguage(Language::kChinese);
    int logs = 0, failedLogs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(runDir)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can only match at the start, so this tests for the prefix; it
        // passes over line.csv and whatever else is in the folder.
        if (name.rfind("QX_Vantorix_Log", 0) != 0) {
            continue;
        }
        ++logs;
        const LogContents log = ReadRunLog(entry.path().string());
        ASSERT_FALSE(log.lines.empty()) << name;
        EXPECT_EQ(WithoutStamp(log.lines.back()), kLogEndLine) << name;
        for (const std::string& text : log.lines) {
            // Counts lines, not files, and one log may hold the text more than once, hence at
            // least 1 below and not exactly 1.
            failedLogs += text.find("升级失败!") != std::string::npos ? 1 : 0;
        }
        // _COM1 also fits COM10 to COM19, so the ports that e2e.sh hands over must begin that way.
        EXPECT_NE(name.find("_COM1"), std::string::npos) << name;  // tagged with its port
    }
    EXPECT_EQ(logs, 3);
    EXPECT_GE(failedLogs, 1);
    const std::vector<std::string> records = FileLines(record);
    ASSERT_EQ(records.size(), 4u);
    int succeeded = 0, failed = 0;
    for (const std::string& row : records) {
        succeeded += row.find(",succeeded,") != std::string::npos ? 1 : 0;
        failed += row.find(",failed,") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(succeeded, 2);
    EXPECT_EQ(failed, 1);
}

// Continuous mode on one COM port: a board upgraded, the slot waits for its removal;
// e2e.sh unplugs it (the link goes), the slot waits for the next board; e2e.sh plugs in
// another board behind the same name, which is upgraded in turn. Stop ends the wait.
TEST(StationWindow, ContinuousTwoBoardsInTurnOnOneComPort) {
    StationRun run;
    if (!StationRunFromEnvironment({"--auto-restart", "--continuous", "--start"}, &run)) {
        GTEST_SKIP() << "started by e2e.sh, which swaps the simulated boards";
    }
    const std::string& runDir = run.runDir;
    const std::string& record = run.record;
    const std::string& port = run.ports.at(0);
    const std::vector<std::string>& arguments = run.arguments;
    GuiCommandLine line;
    std::string problem;
    ASSERT_TRUE(ParseGuiCommandLine(arguments, &line, &problem)) << problem;
    SetGuiLanguage(arguments);

    const std::string removal = SlotWaitText(SlotWait::kRemoval).Shown();
    const std::string next = SlotWaitText(SlotWait::kNextBoard).Shown();
    const std::string twoDone = Say(TextId::kSlotCounts, 2, 0).Shown();
    bool ticked = false, removalSeen = false, nextSeen = false, secondDone = false;
    bool stopped = false, presentBefore = false, goneSeen = false;
    const std::unique_ptr<PortPresence> presence = SystemPortPresence();
    std::string boards, stepAfterStop;
    Operator op([&] {
        HWND window = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(window, nullptr);
        HWND list = GetDlgItem(window, win32::kStationList);
        ticked = SendMessageW(GetDlgItem(window, win32::kStationContinuous), BM_GETCHECK, 0, 0) ==
                 BST_CHECKED;
        auto step = [&] { return CellText(list, 0, StationColumn::kStep); };
        // Step and count are tested together: the same removal text comes back after the second
        // board, and only the count, 1 done here and 2 below, tells the two waits apart.
        removalSeen = WaitUntil([&] {
            return step() == removal && CellText(list, 0, StationColumn::kBoards) ==
                                            Say(TextId::kSlotCounts, 1, 0).Shown();
        });
        // The listening slot's own hold on the port is no removal.
        presentBefore = !presence->Identity(port).empty();
        Tell(runDir, "unplug");
        // Two waits in order: first the port name stops standing for a device, then the slot
        // notices. Kept apart, they tell a failed unplugging from a slot that missed it.
        goneSeen = WaitUntil([&] { return presence->Identity(port).empty(); });
        nextSeen = WaitUntil([&] { return step() == next; });
        Tell(runDir, "plug");
        secondDone = WaitUntil([&] {
            return CellText(list, 0, StationColumn::kBoards) == twoDone && step() == removal;
        });
        boards = CellText(list, 0, StationColumn::kBoards);
        Snapshot(window, "windows-station-continuous");
        Click(window, win32::kStationStopAll);
        // Stop is only posted, so both signs are waited for: the Continuous box can be used and
        // the step no longer asks for removal.
        stopped = WaitUntil(
            [&] { return IsItemEnabled(window, win32::kStationContinuous) && step() != removal; });
        stepAfterStop = step();
        Click(window, IDCANCEL);
    });
    const int code = RunStationLine(line);
    op.Done();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(removalSeen) << "no wait for the upgraded board's removal";
    EXPECT_TRUE(presentBefore) << "the board still there looked gone";
    EXPECT_TRUE(goneSeen) << "the COM name still stood for a device after the unplugging";
    EXPECT_TRUE(nextSeen) << "the unplugged board was not seen to go";
    EXPECT_TRUE(secondDone) << "the next board was not upgraded in turn";
    EXPECT_EQ(boards, twoDone);
    EXPECT_TRUE(stopped) << "Stop did not end the slot's wait";
    EXPECT_NE(stepAfterStop, removal);
    int logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(runDir)) {
        if (entry.path().filename().string().rfind("QX_Vantorix_Log", 0) == 0) {
            ++logs;
            const LogContents log = ReadRunLog(entry.path().string());
            ASSERT_FALSE(log.lines.empty());
            EXPECT_EQ(WithoutStamp(log.lines.back()), kLogEndLine);
        }
    }
    EXPECT_EQ(logs, 2);
    const std::vector<std::string> records = FileLines(record);
    ASSERT_EQ(records.size(), 3u);  // the header and one row per board
    int succeeded = 0;
    for (const std::string& row : records) {
        succeeded += row.find(",succeeded,") != std::string::npos ? 1 : 0;
        EXPECT_EQ(row.find(",failed,"), std::string::npos) << row;
    }
    EXPECT_EQ(succeeded, 2);
}

// A locked profile's station: Start all works, saving and the "save as locked" box do
// not; Unlock (the profile file is this user's) enables them, and Save writes the same
// station through the file dialog.
TEST(StationWindow, ALockedProfileKeepsItsSettingsUntilUnlocked) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("qxv-profile-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    UpgradeOptions options;
    // No such file is created here: the case looks only at whether Start all is enabled and never
    // presses it.
    options.package = (dir / "fw.pkg").string();
    options.ports = {"COM20", "COM21"};
    const std::string path = (dir / "line.station").string();
    const std::string copy = (dir / "copy.station").string();
    std::string problem;
    ASSERT_TRUE(SaveStationProfile(path, StationProfile{options, true}, &problem)) << problem;
    UpgradeJob job;
    job.packagePath = options.package;
    std::vector<UpgradeTarget> targets;
    ASSERT_TRUE(MakeUpgradeTargets(options.ports, {}, &targets, &problem)) << problem;
    win32::StationWindow window(job, targets, {});
    window.SetProfile(StationWindowProfile(options, path, true));
    // Each starts as the opposite of what is expected, so a script that stops before reading them
    // fails every check.
    bool start = false, save = true, box = true, unlock = false, unlocked = false;
    Operator op([&] {
        HWND w = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(w, nullptr);
        start = IsItemEnabled(w, win32::kStationStartAll);
        save = IsItemEnabled(w, win32::kStationSaveProfile);
        // One of the two boxes being enabled is enough to make this true, so the check below needs
        // both disabled.
        box =
            IsItemEnabled(w, win32::kStationLockBox) || IsItemEnabled(w, win32::kStationContinuous);
        unlock = IsItemEnabled(w, win32::kStationUnlock);
        Snapshot(w, "windows-station-locked");
        Click(w, win32::kStationUnlock);
        unlocked = WaitUntil([&] { return IsItemEnabled(w, win32::kStationSaveProfile); });
        // BM_CLICK goes to the box itself, because that turns its tick; the WM_COMMAND that Click
        // posts would only notify the dialog. The tick is waited for, since saving comes next and
        // takes the lock from it.
        PostMessageW(GetDlgItem(w, win32::kStationLockBox), BM_CLICK, 0, 0);  // not locked
        WaitUntil([&] {
            return SendMessageW(GetDlgItem(w, win32::kStationLockBox), BM_GETCHECK, 0, 0) ==
                   BST_UNCHECKED;
        });
        Click(w, win32::kStationSaveProfile);
        EXPECT_TRUE(ChooseFile(copy));
        // The file dialog may be gone before the copy is written, so the file is waited for before
        // the window is cancelled.
        WaitUntil([&] { return std::filesystem::exists(copy); });
        Click(w, IDCANCEL);
    });
    window.DoModal();
    op.Done();
    EXPECT_TRUE(start);
    EXPECT_FALSE(save);
    EXPECT_FALSE(box);
    EXPECT_TRUE(unlock);
    EXPECT_TRUE(unlocked);
    StationProfile saved;
    ASSERT_TRUE(ReadStationProfile(copy, &saved, &problem)) << problem;
    EXPECT_FALSE(saved.locked);
    EXPECT_EQ(saved.options.ports, options.ports);
    EXPECT_EQ(saved.options.package, options.package);
    std::error_code ec;
    // With an error code, a folder that cannot be removed does not throw, and the result stays
    // that of the checks.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace qxv::test
