// The program from start to end, in-process: common controls, sockets, the run log's
// first and last lines, the wizard and the upgrade window, the operator played from a
// second thread.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "core/app_info.h"
#include "gui_driver.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "ui/win32/app.h"
#include "ui/win32/wizard_sheet.h"

using namespace qxv;
using namespace qxv::test;

namespace {

constexpr const char* kSheetTitle = "Quellis RVK Vantorix Tools";

// Runs the program in a temporary working directory, where its run log goes.
class AppRun : public ::testing::Test {
  protected:
    AppRun() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    ~AppRun() override { std::filesystem::current_path(previous_); }

    // The run log files the program left.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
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

    TempDir dir_;

  private:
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
