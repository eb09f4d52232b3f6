// The program from start to end, in-process: common controls, sockets, the run log's
// first and last lines, the wizard and the upgrade window, the operator played from a
// second thread.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/app_info.h"
#include "core/report_target.h"
#include "core/win32_text.h"
#include "gui_driver.h"
#include "session/control_ids.h"
#include "session/station_table.h"
#include "session/window_texts.h"
#include "session/window_view.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "ui/win32/app.h"
#include "ui/win32/station_window.h"
#include "ui/win32/wizard_sheet.h"

using namespace qxv;
using namespace qxv::win32;
using namespace qxv::test;

namespace {

constexpr const char* kSheetTitle = "Quellis RVK Vantorix Tools";
// How long an upgrade of a simulated board may take.
constexpr int kRunPatienceMs = 240000;

// What the scenario script (e2e.sh) hands the program; empty when unset. Read wide:
// the narrow environment holds the system's code page, not UTF-8.
std::string Given(const char* name) {
    const std::wstring wideName = Utf8ToWide(name);
    wchar_t value[4096] = {};
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value, 4096);
    return length > 0 && length < 4096 ? WideToUtf8(value) : "";
}

// The operator's choices in the wizard.
struct Choices {
    std::string package;             // the package file, as Windows names it
    bool serial = true;              // COM, else TCP
    std::string port;                // COM: the port to pick in the list
    std::vector<std::string> ports;  // COM: the ports to tick in the port list instead
    bool autoRestart = false;
    int downloadRate = -1;  // COM: index in the download rate list, -1 untouched
    std::string receiver;   // TCP: the receiver's IPv4 address
};

// The choices e2e.sh hands the program: QXV_GUI_PACKAGE, and QXV_GUI_PORT (a board on a
// COM port; QXV_GUI_AUTO_RESTART for the automatic restart at 460800 baud) or
// QXV_GUI_RECEIVER (a TCP receiver). The package is empty when the test runs alone.
Choices GivenChoices() {
    Choices choices;
    choices.package = Given("QXV_GUI_PACKAGE");
    choices.port = Given("QXV_GUI_PORT");
    const std::string ports = Given("QXV_GUI_PORTS");
    for (size_t from = 0; from < ports.size();) {
        const size_t comma = std::min(ports.find(',', from), ports.size());
        choices.ports.push_back(ports.substr(from, comma - from));
        from = comma + 1;
    }
    choices.receiver = Given("QXV_GUI_RECEIVER");
    choices.serial = choices.receiver.empty();
    choices.autoRestart = !Given("QXV_GUI_AUTO_RESTART").empty();
    choices.downloadRate = choices.autoRestart ? 2 : -1;
    return choices;
}

// Ticks each of ports in the serial page's port list; false when one is not listed.
bool TickPorts(HWND page, const std::vector<std::string>& ports) {
    HWND list = GetDlgItem(page, QXV_IDC_PORT_CHECKS);
    for (const std::string& port : ports) {
        const std::wstring name = Utf8ToWide(port);
        LVFINDINFOW find{};
        find.flags = LVFI_STRING;
        find.psz = name.c_str();
        int at = -1;
        WaitUntil(
            [&] {
                at = static_cast<int>(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(&find)));
                return at >= 0;
            },
            10000);
        if (at < 0) {
            return false;
        }
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(2);  // ticked
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(&item));
    }
    return true;
}

// Plays the wizard from the welcome page to Finish; the summary text it showed, or
// nothing when a step failed.
std::optional<std::string> RunWizard(const Choices& choices) {
    HWND sheet = WaitForDialog(kSheetTitle);
    if (sheet == nullptr || !PressWizardButton(sheet, kIdNextButton) ||
        !WaitForPage(sheet, kPagePackage)) {
        return std::nullopt;
    }
    Click(ActivePageHandle(sheet), QXV_IDC_BROWSE);
    if (!ChooseFile(choices.package) || !PressWizardButton(sheet, kIdNextButton) ||
        !WaitForPage(sheet, kPageLinkType)) {
        return std::nullopt;
    }
    SendDlgItemMessageW(ActivePageHandle(sheet),
                        choices.serial ? QXV_IDC_LINK_COM : QXV_IDC_LINK_TCP, BM_CLICK, 0, 0);
    if (!PressWizardButton(sheet, kIdNextButton)) {
        return std::nullopt;
    }
    if (choices.serial) {
        if (!WaitForPage(sheet, kPageSerial)) {
            return std::nullopt;
        }
        HWND page = ActivePageHandle(sheet);
        if (choices.ports.empty() ? !SelectComboItem(page, QXV_IDC_PORT_LIST, choices.port)
                                  : !TickPorts(page, choices.ports)) {
            return std::nullopt;
        }
        if (choices.downloadRate >= 0) {
            SelectComboIndex(page, QXV_IDC_DOWNLOAD_RATE_LIST, choices.downloadRate);
        }
        if (choices.autoRestart) {
            SendDlgItemMessageW(page, QXV_IDC_AUTO_RESTART, BM_CLICK, 0, 0);
        }
        Snapshot(sheet,
                 choices.ports.empty() ? "windows-wizard-serial" : "windows-wizard-serial-ports");
    } else {
        if (!WaitForPage(sheet, kPageNetwork)) {
            return std::nullopt;
        }
        HWND page = ActivePageHandle(sheet);
        const std::wstring address = Utf8ToWide(choices.receiver);
        int a = 0, b = 0, c = 0, d = 0;
        if (swscanf(address.c_str(), L"%d.%d.%d.%d", &a, &b, &c, &d) != 4) {
            return std::nullopt;
        }
        SendDlgItemMessageW(page, QXV_IDC_RECEIVER_IP, IPM_SETADDRESS, 0,
                            static_cast<LPARAM>(MAKEIPADDRESS(a, b, c, d)));
    }
    if (!PressWizardButton(sheet, kIdNextButton) || !WaitForPage(sheet, kPageSummary) ||
        !WaitForButton(sheet, kIdFinishButton, true)) {
        return std::nullopt;
    }
    const std::string summary = ItemText(ActivePageHandle(sheet), QXV_IDC_SUMMARY_TEXT);
    if (!PressWizardButton(sheet, kIdFinishButton)) {
        return std::nullopt;
    }
    return summary;
}

// The upgrade window's state as the operator reads it.
struct WindowState {
    std::string box;
    LRESULT position = 0;
    LRESULT rangeMax = 0;
    COLORREF barColour = 0;
    bool startEnabled = false;
};

WindowState ReadWindow(HWND window) {
    WindowState state;
    state.box = ItemText(window, QXV_IDC_INFO_BOX);
    HWND bar = GetDlgItem(window, QXV_IDC_PROGRESS);
    state.position = SendMessageW(bar, PBM_GETPOS, 0, 0);
    state.rangeMax = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
    state.barColour = static_cast<COLORREF>(SendMessageW(bar, PBM_GETBARCOLOR, 0, 0));
    state.startEnabled = IsItemEnabled(window, QXV_IDC_START);
    return state;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Presses Start and waits until the run has ended with its line; the window's state
// then, or nothing when the run did not start or end.
std::optional<WindowState> RunOnce(HWND window, const std::string& endLine, size_t endsBefore) {
    if (!IsItemEnabled(window, QXV_IDC_START)) {
        return std::nullopt;
    }
    Click(window, QXV_IDC_START);
    if (!WaitUntil([&] { return !IsItemEnabled(window, QXV_IDC_START); }, 10000) ||
        !WaitUntil(
            [&] {
                return IsItemEnabled(window, QXV_IDC_START) &&
                       Count(ItemText(window, QXV_IDC_INFO_BOX), endLine) > endsBefore;
            },
            kRunPatienceMs)) {
        return std::nullopt;
    }
    // The verdict follows the run's last report; the bar shows it from then on.
    WaitUntil([&] { return ItemText(window, QXV_IDC_VERDICT_TITLE).rfind("升级", 0) == 0; }, 10000);
    return ReadWindow(window);
}

// Runs the program in a working directory of its own, where its run log goes: a
// temporary one, or QXV_GUI_RUN_DIR when the scenario script reads the log afterwards.
class AppRun : public ::testing::Test {
  protected:
    AppRun() : previous_(std::filesystem::current_path()) {
        // As the program's start does: the language of --lang, QXV_LANG or the system.
        ChooseDisplayLanguage();
        const std::string given = Given("QXV_GUI_RUN_DIR");
        runDir_ = given.empty() ? dir_.path() : std::filesystem::u8path(given);
        std::filesystem::current_path(runDir_);
    }
    ~AppRun() override { std::filesystem::current_path(previous_); }

    // Where the program started, and its run log goes.
    const std::filesystem::path& RunDir() const { return runDir_; }

    // The run log files the program left.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(runDir_)) {
            if (entry.path().filename().string().rfind("QX_Vantorix_Log", 0) == 0) {
                files.push_back(entry.path().string());
            }
        }
        return files;
    }

    // The lines of the only run log, without their stamps.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        const std::vector<std::string> files = LogFiles();
        if (files.size() == 1) {
            for (const std::string& line : ReadRunLog(files[0]).lines) {
                lines.push_back(WithoutStamp(line));
            }
        }
        return lines;
    }

  private:
    TempDir dir_;
    std::filesystem::path runDir_;
    std::filesystem::path previous_;
};

}  // namespace

TEST_F(AppRun, CancelOnTheWelcomePageLogsTheFirstAndTheLastLineOnly) {
    bool welcomeFirst = false;
    bool backEnabled = true;
    Operator op([&] {
        HWND sheet = WaitForDialog(kSheetTitle);
        ASSERT_NE(sheet, nullptr);
        welcomeFirst = WaitForPage(sheet, kPageWelcome);
        backEnabled = WaitForButton(sheet, kIdBackButton, true, 500);
        ASSERT_TRUE(WaitForButton(sheet, kIdNextButton, true));
        Snapshot(sheet, "windows-wizard-welcome");
        Click(sheet, IDCANCEL);
    });
    CQX_Vantorix001App app;
    EXPECT_FALSE(app.InitInstance());
    op.Done();

    EXPECT_TRUE(welcomeFirst);
    EXPECT_FALSE(backEnabled);
    EXPECT_EQ(FindDialog(kMainWindowCaption), nullptr);
    ASSERT_EQ(LogFiles().size(), 1u);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{kLogStartLine, kLogEndLine}));
}

// A whole upgrade through the wizard and the window, of the simulated board or the
// receiver that e2e.sh started (GivenChoices), QXV_GUI_SUCCESS being the engine's
// success line.
TEST_F(AppRun, WholeUpgradeThroughTheWizardAndTheWindow) {
    const Choices choices = GivenChoices();
    const std::string success = Given("QXV_GUI_SUCCESS");
    if (choices.package.empty() || success.empty()) {
        GTEST_SKIP() << "started by e2e.sh with a simulated board";
    }

    std::optional<std::string> summary;
    std::optional<WindowState> after;
    Operator op([&] {
        summary = RunWizard(choices);
        ASSERT_TRUE(summary.has_value());
        HWND window = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(window, nullptr);
        after = RunOnce(window, success, 0);
        Click(window, QXV_IDC_EXIT);
    });
    CQX_Vantorix001App app;
    app.InitInstance();
    op.Done();

    ASSERT_TRUE(summary.has_value());
    EXPECT_NE(summary->find(choices.serial ? "本地串口:\t" + choices.port
                                           : "接收机IP:\t" + choices.receiver),
              std::string::npos)
        << *summary;
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after->box.find(success), std::string::npos) << after->box;
    EXPECT_EQ(after->box.find("升级失败"), std::string::npos) << after->box;
    EXPECT_GT(after->rangeMax, 0);
    EXPECT_EQ(after->position, after->rangeMax);
    EXPECT_EQ(after->barColour, kBarGreen);
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), kLogStartLine);
    EXPECT_EQ(lines.back(), kLogEndLine);
    // The configuration block of Finish, then the run's own lines up to its success.
    const auto config = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("配置信息开始\n", 0) == 0;
    });
    ASSERT_NE(config, lines.end());
    const std::string link =
        choices.serial ? "本地串口:\t" + choices.port : "接收机IP:\t" + choices.receiver;
    EXPECT_NE(std::find(config, lines.end(), link), lines.end());
    EXPECT_NE(std::find_if(
                  config, lines.end(),
                  [&](const std::string& line) { return line.find(success) != std::string::npos; }),
              lines.end());
}

// A run that fails (a board that reports failure): the bar turns red, Start is enabled
// again, and a second Start runs again: a slave board that fails every upgrade.
TEST_F(AppRun, FailedRunTurnsTheBarRedAndStartRunsAgain) {
    const Choices choices = GivenChoices();
    if (choices.package.empty() || choices.port.empty()) {
        GTEST_SKIP() << "started by e2e.sh with a simulated board";
    }
    const std::string failure = "升级失败!";

    std::optional<WindowState> first;
    std::optional<WindowState> second;
    Operator op([&] {
        ASSERT_TRUE(RunWizard(choices).has_value());
        HWND window = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(window, nullptr);
        first = RunOnce(window, failure, 0);
        ASSERT_TRUE(first.has_value());
        second = RunOnce(window, failure, 1);
        Click(window, QXV_IDC_EXIT);
    });
    CQX_Vantorix001App app;
    app.InitInstance();
    op.Done();

    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->barColour, kBarRed);
    EXPECT_TRUE(first->startEnabled);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(Count(second->box, failure), 2u) << second->box;
    EXPECT_EQ(second->barColour, kBarRed);
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kLogEndLine);
}

// The way back after a failed run: a board on the first port that fails every upgrade,
// Settings reopens the wizard on the package page with the choices made, the second
// port (a board that takes the package) goes into the next run, which succeeds after a
// separator line. The run log holds a configuration block per Finish.
TEST_F(AppRun, SettingsLeadBackToTheWizardAfterAFailure) {
    const Choices choices = GivenChoices();
    const std::string secondPort = Given("QXV_GUI_SECOND_PORT");
    if (choices.package.empty() || choices.port.empty() || secondPort.empty()) {
        GTEST_SKIP() << "started by e2e.sh with two simulated boards";
    }
    const std::string success = "板卡升级成功!";

    std::string firstLine, failedTitle, failedText, reopenedPath, reopenedPort, succeededTitle;
    std::string refreshedPort, titleAfterSettings, targetAfterSettings;
    bool reopenedNext = false;
    bool settingsOffered = false;
    bool reopenedOnPackagePage = false;
    std::optional<WindowState> failed;
    std::optional<WindowState> succeeded;
    Operator op([&] {
        ASSERT_TRUE(RunWizard(choices).has_value());
        HWND window = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(window, nullptr);
        const std::string box = ItemText(window, QXV_IDC_INFO_BOX);
        firstLine = box.substr(0, box.find("\r\n"));
        failed = RunOnce(window, "升级失败!", 0);
        ASSERT_TRUE(failed.has_value());
        ASSERT_TRUE(
            WaitUntil([&] { return !ItemText(window, QXV_IDC_VERDICT_TITLE).empty(); }, 10000));
        failedTitle = ItemText(window, QXV_IDC_VERDICT_TITLE);
        failedText = ItemText(window, QXV_IDC_VERDICT_TEXT);
        settingsOffered = IsItemEnabled(window, QXV_IDC_SETTINGS);
        Snapshot(window, "windows-upgrade-failed");

        Click(window, QXV_IDC_SETTINGS);
        HWND sheet = WaitForDialog(kSheetTitle);
        ASSERT_NE(sheet, nullptr);
        reopenedOnPackagePage = WaitForPage(sheet, kPagePackage, 10000);
        reopenedPath = ItemText(ActivePageHandle(sheet), QXV_IDC_PACKAGE_PATH);
        ASSERT_TRUE(PressWizardButton(sheet, kIdNextButton));
        ASSERT_TRUE(WaitForPage(sheet, kPageLinkType));
        ASSERT_TRUE(PressWizardButton(sheet, kIdNextButton));
        ASSERT_TRUE(WaitForPage(sheet, kPageSerial));
        HWND page = ActivePageHandle(sheet);
        reopenedPort = ItemText(page, QXV_IDC_PORT_LIST);
        // The port chosen before is there, and Next takes it without picking it again.
        reopenedNext = WaitForButton(sheet, kIdNextButton, true);
        // The list made again keeps the port shown.
        Click(page, QXV_IDC_PORT_REFRESH);
        WaitUntil([&] { return ItemText(page, QXV_IDC_PORT_LIST) == choices.port; }, 5000);
        refreshedPort = ItemText(page, QXV_IDC_PORT_LIST);
        ASSERT_TRUE(SelectComboItem(page, QXV_IDC_PORT_LIST, secondPort));
        ASSERT_TRUE(PressWizardButton(sheet, kIdNextButton));
        ASSERT_TRUE(WaitForPage(sheet, kPageSummary));
        ASSERT_TRUE(WaitForButton(sheet, kIdFinishButton, true));
        ASSERT_TRUE(PressWizardButton(sheet, kIdFinishButton));
        ASSERT_TRUE(WaitUntil(
            [&] { return FindDialog(kSheetTitle) == nullptr && IsWindowEnabled(window); }));
        // The old verdict went with the old choices; the new target shows.
        titleAfterSettings = ItemText(window, QXV_IDC_VERDICT_TITLE);
        targetAfterSettings = ItemText(window, QXV_IDC_TARGET);

        succeeded = RunOnce(window, success, 0);
        ASSERT_TRUE(succeeded.has_value());
        ASSERT_TRUE(WaitUntil(
            [&] { return ItemText(window, QXV_IDC_VERDICT_TITLE).rfind("升级成功", 0) == 0; },
            10000));
        succeededTitle = ItemText(window, QXV_IDC_VERDICT_TITLE);
        Click(window, QXV_IDC_EXIT);
    });
    CQX_Vantorix001App app;
    app.InitInstance();
    op.Done();

    ASSERT_EQ(LogFiles().size(), 1u);
    EXPECT_EQ(firstLine, "运行日志: " + LogFiles()[0]);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->barColour, kBarRed);
    EXPECT_GT(failed->rangeMax, 0);
    EXPECT_EQ(failed->position, failed->rangeMax);  // the whole package went before the verdict
    EXPECT_EQ(failedTitle, "升级失败 (板卡写入固件)");
    EXPECT_NE(failedText.find("板卡报告其升级失败"), std::string::npos) << failedText;
    EXPECT_TRUE(settingsOffered);
    EXPECT_TRUE(reopenedOnPackagePage);
    EXPECT_FALSE(reopenedPath.empty());
    EXPECT_EQ(reopenedPort, choices.port);
    EXPECT_TRUE(reopenedNext);
    EXPECT_EQ(refreshedPort, choices.port);
    EXPECT_EQ(titleAfterSettings, "");
    EXPECT_EQ(targetAfterSettings, "升级目标: " + secondPort);
    ASSERT_TRUE(succeeded.has_value());
    EXPECT_EQ(succeededTitle.rfind("升级成功, 用时 ", 0), 0u) << succeededTitle;
    EXPECT_EQ(succeeded->barColour, kBarGreen);
    const size_t separator = succeeded->box.find(kRunSeparatorLine);
    ASSERT_NE(separator, std::string::npos) << succeeded->box;
    EXPECT_LT(succeeded->box.find("升级失败!"), separator);
    EXPECT_GT(succeeded->box.find(success), separator);

    // A configuration block per Finish, each followed by its own run.
    const std::vector<std::string> lines = LogLines();
    const auto isBlock = [](const std::string& line) {
        return line.rfind("配置信息开始\n", 0) == 0;
    };
    const auto first = std::find_if(lines.begin(), lines.end(), isBlock);
    ASSERT_NE(first, lines.end());
    const auto second = std::find_if(first + 1, lines.end(), isBlock);
    ASSERT_NE(second, lines.end());
    EXPECT_EQ(std::find_if(second + 1, lines.end(), isBlock), lines.end());
    EXPECT_NE(std::find(first, second, "本地串口:\t" + choices.port), second);
    EXPECT_NE(std::find(first, second, "升级失败!"), second);
    EXPECT_NE(std::find(second, lines.end(), "本地串口:\t" + secondPort), lines.end());
    EXPECT_NE(std::find(second, lines.end(), success), lines.end());
    EXPECT_EQ(lines.back(), kLogEndLine);
}

// Closing the window with its close box while the package is being sent stops the run
// (the board is told) and waits for it before the program ends: the run log's last line
// comes after the run's failure ending: a slave board that takes its time with each
// block.
TEST_F(AppRun, ClosingTheWindowDuringARunStopsIt) {
    const Choices choices = GivenChoices();
    if (choices.package.empty() || choices.port.empty()) {
        GTEST_SKIP() << "started by e2e.sh with a simulated board";
    }

    bool transferSeen = false;
    bool asked = false;
    bool runKept = false;
    bool askedAgain = false;
    Operator op([&] {
        ASSERT_TRUE(RunWizard(choices).has_value());
        HWND window = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(window, nullptr);
        Click(window, QXV_IDC_START);
        // Well into the transfer: a third of the bar filled.
        HWND bar = GetDlgItem(window, QXV_IDC_PROGRESS);
        transferSeen = WaitUntil(
            [&] {
                const LRESULT range = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
                return range > 0 && SendMessageW(bar, PBM_GETPOS, 0, 0) * 3 >= range;
            },
            kRunPatienceMs);
        Snapshot(window, "windows-upgrade-window");
        // Closing asks first: No keeps the run going, Yes stops it.
        PostMessageW(window, WM_CLOSE, 0, 0);
        HWND question = WaitForDialog(kAppName, 10000);
        asked = question != nullptr;
        Click(question, IDNO);
        WaitUntil([&] { return !IsWindow(question); }, 10000);
        runKept = IsWindow(window) && !IsItemEnabled(window, QXV_IDC_START);
        PostMessageW(window, WM_CLOSE, 0, 0);
        question = WaitForDialog(kAppName, 10000);
        askedAgain = question != nullptr;
        Click(question, IDYES);
    });
    CQX_Vantorix001App app;
    app.InitInstance();
    op.Done();

    EXPECT_TRUE(transferSeen);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(runKept);
    EXPECT_TRUE(askedAgain);
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), kLogEndLine);
    EXPECT_EQ(lines[lines.size() - 2], "升级失败!");
}

// Two COM ports ticked in the wizard's port list (e2e.sh gui-wizard-station, two boards
// that take the package): Finish opens the station, a row per board, both upgraded,
// each with its own run log beside the program's, and a record with a row per board.
TEST_F(AppRun, SeveralPortsTickedOpenTheStation) {
    const Choices choices = GivenChoices();
    if (choices.package.empty() || choices.ports.size() < 2) {
        GTEST_SKIP() << "started by e2e.sh with two simulated boards";
    }
    const size_t boards = choices.ports.size();
    const std::string ended = StationCountsText({static_cast<int>(boards), 0, 0, 0});

    std::optional<std::string> summary;
    int rows = 0;
    std::string counts;
    Operator op([&] {
        summary = RunWizard(choices);
        ASSERT_TRUE(summary.has_value());
        HWND window = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(GetDlgItem(window, kStationList), nullptr);  // the station, not one board
        rows = static_cast<int>(
            SendMessageW(GetDlgItem(window, kStationList), LVM_GETITEMCOUNT, 0, 0));
        Click(window, kStationStartAll);
        // Until every board has ended, upgraded or not.
        WaitUntil(
            [&] {
                const std::string now = ItemText(window, kStationCounts);
                for (int upgraded = 0; upgraded <= static_cast<int>(boards); ++upgraded) {
                    if (now ==
                        StationCountsText({upgraded, static_cast<int>(boards) - upgraded, 0, 0})) {
                        return true;
                    }
                }
                return false;
            },
            kRunPatienceMs);
        counts = ItemText(window, kStationCounts);
        Click(window, IDCANCEL);
    });
    CQX_Vantorix001App app;
    app.InitInstance();
    op.Done();

    ASSERT_TRUE(summary.has_value());
    std::string joined;
    for (const std::string& port : choices.ports) {
        joined += (joined.empty() ? "" : ", ") + port;
    }
    EXPECT_NE(summary->find(joined), std::string::npos) << *summary;
    EXPECT_EQ(rows, static_cast<int>(boards));
    EXPECT_EQ(counts, ended);
    // The program's own run log and one per board, tagged with its port, all in the folder
    // the program started in (the file dialog moved the current folder to the package's).
    const std::vector<std::string> logs = LogFiles();
    EXPECT_EQ(logs.size(), boards + 1);
    for (const std::string& port : choices.ports) {
        EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                                [&](const std::string& log) {
                                    return log.find("_" + port + ".txt") != std::string::npos;
                                }),
                  1)
            << port;
    }
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(RunDir())) {
        if (entry.path().filename().string().rfind("QX_Vantorix_Record", 0) == 0) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                records.push_back(line);
            }
        }
    }
    ASSERT_EQ(records.size(), boards + 1);  // the header and a row per board
    for (const std::string& port : choices.ports) {
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [&](const std::string& row) {
                                    return row.find("," + port + ",") != std::string::npos &&
                                           row.find(",succeeded,") != std::string::npos;
                                }),
                  1)
            << port;
    }
}
