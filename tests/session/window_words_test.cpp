/*
 * Checks how a finished run is put into words: the title, colour and explanation built from a
 * RunOutcome and the settings it ran with, the clock form of durations, and the line that names
 * the run log. The verdict tests build an outcome with Ended() and pass it to VerdictForRun(), in
 * English through a fixture and once in the default Chinese. Display language and current
 * directory belong to the whole process, so a test that changes either must put it back before it
 * ends.
 */
#include "session/window_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/run_log.h"
#include "package/product.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using namespace std::chrono_literals;

// One row of the verdict table. The first flags become settings, the rest is what the window must
// show. Title and colour are compared whole, the explanation only by fragments, so its other
// wording may change without touching the table.
struct VerdictCase {
    const char* name;
    RunOutcome outcome;
    bool tcp;
    // Decides how the explanation accounts for the baud rate: false gives "the package's default",
    // true gives "chosen on the serial page", both with 38400.
    bool userBaud;
    bool autoRestart;
    std::string title;
    uint32_t colour;
    // An empty list is a claim of its own: the explanation must then be empty too, so a new row
    // whose ending does explain itself needs at least one fragment here.
    std::vector<std::string> says;  // in the explanation
    std::vector<std::string> doesNotSay;
};

// Builds the outcome of a run. The fixed duration of 83400 ms is 83.4 s, which a success title
// shows as 1:23 with the fraction dropped. The optional callback runs last, so it can add to or
// override the fields set here; being a plain function pointer, it takes only lambdas without
// captures.
RunOutcome Ended(RunVerdict verdict, RunStep step, void (*more)(RunOutcome&) = nullptr) {
    RunOutcome outcome;
    outcome.verdict = verdict;
    outcome.failedStep = step;
    outcome.duration = 83400ms;
    if (more != nullptr) {
        more(outcome);
    }
    return outcome;
}

// Shows the window's words in English for one test.
class EnglishOnScreen : public ::testing::Test {
  protected:
    void SetUp() override { SetDisplayLanguage(Language::kEnglish); }
    // Chinese is what ChineseByDefault and the run log test expect without setting it themselves.
    void TearDown() override { SetDisplayLanguage(Language::kChinese); }
};

// Every way a run ends, as the window words it: the title under the bar with its colour,
// and the explanation in the wizard's words (never the command line's options).
TEST_F(EnglishOnScreen, EveryEndingIsWordedForTheWindow) {
    using V = RunVerdict;
    using S = RunStep;
    // Wait budgets are given in milliseconds and worded in seconds: 100000 becomes "within 100 s"
    // and 15000 "waited 15 s". The row with only a last line ends in a raw escape character, which
    // must come out as the four visible characters \x1b. A run still going has an empty title, yet
    // its colour is compared as well and must be red.
    const VerdictCase cases[] = {
        {"success",
         Ended(V::kSucceeded, S::kNone),
         false,
         false,
         false,
         "Upgrade succeeded in 1:23",
         kVerdictGreen,
         {},
         {}},
        {"port that did not open",
         Ended(V::kFailed, S::kOpenPort,
               [](RunOutcome& o) { o.portSystemText = "No such file or directory"; }),
         false,
         false,
         false,
         "Upgrade failed (opening the port)",
         kVerdictRed,
         {"The serial port /dev/ttyQX9 did not open (the system said: No such file or "
          "directory)",
          "choose the port again with Settings…"},
         {"step 'open-port'"}},
        {"port not even created",
         Ended(V::kFailed, S::kOpenPort),
         false,
         false,
         false,
         "Upgrade failed (opening the port)",
         kVerdictRed,
         {"/dev/ttyQX9 did not open: check"},
         {"system said"}},
        {"link lost under the run",
         Ended(V::kFailed, S::kLinkLost),
         false,
         false,
         false,
         "Upgrade failed (the serial link)",
         kVerdictRed,
         {"The serial device /dev/ttyQX9 failed during the upgrade"},
         {}},
        {"boot prompt at the package's rate",
         Ended(V::kFailed, S::kBootPrompt, [](RunOutcome& o) { o.waitBudgetMs = 100000; }),
         false,
         false,
         false,
         "Upgrade failed (waiting for the boot prompt)",
         kVerdictRed,
         {"The board did not answer", "within 100 s", "38400 baud, the package's default"},
         {"the upgrade failed at step", "--baud"}},
        {"boot prompt at the operator's rate",
         Ended(V::kFailed, S::kBootPrompt, [](RunOutcome& o) { o.waitBudgetMs = 100000; }),
         false,
         true,
         false,
         "Upgrade failed (waiting for the boot prompt)",
         kVerdictRed,
         {"38400 baud, chosen on the serial page"},
         {"--baud", "default"}},
        {"updater silent after the automatic restart",
         Ended(V::kFailed, S::kAwaitUpdater, [](RunOutcome& o) { o.waitBudgetMs = 15000; }),
         false,
         false,
         true,
         "Upgrade failed (waiting for the updater)",
         kVerdictRed,
         {"waited 15 s", "run without Auto restart"},
         {"--auto-restart"}},
        {"receiver not answering",
         Ended(V::kFailed, S::kConnect,
               [](RunOutcome& o) { o.connectFailure = ConnectFailure::kNoAnswer; }),
         true,
         false,
         false,
         "Upgrade failed (connecting to the receiver)",
         kVerdictRed,
         {"The receiver 192.168.1.20:3453 did not answer"},
         {}},
        {"no thread for the board",
         Ended(V::kFailed, S::kStartBoard),
         false,
         false,
         false,
         "Upgrade failed (starting the run)",
         kVerdictRed,
         {"close other programs, then run the upgrade again"},
         {"--jobs", "fewer boards"}},
        {"failure without a step",
         Ended(V::kFailed, S::kNone),
         false,
         false,
         false,
         "Upgrade failed",
         kVerdictRed,
         {},
         {}},
        {"failure with only its last line",
         Ended(V::kFailed, S::kNone, [](RunOutcome& o) { o.failingLine = "文件读取出错!\x1b"; }),
         false,
         false,
         false,
         "Upgrade failed",
         kVerdictRed,
         {"The run's last line was \"文件读取出错!\\x1b\""},
         {}},
        {"stopped during the transfer",
         Ended(V::kStopped, S::kSendPackage),
         false,
         false,
         false,
         "Upgrade stopped",
         kVerdictRed,
         {"stopped on request at step 'sending the package'"},
         {}},
        {"still running",
         Ended(V::kNotFinished, S::kNone),
         false,
         false,
         false,
         "",
         kVerdictRed,
         {},
         {}},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings keep a pointer to this record, so it has to live until VerdictForRun() has
        // returned.
        ProductInfo product;
        product.family = kFamilyMaster;
        product.commBaud = 38400;
        product.userBaud = c.userBaud;
        UpgradeSettings settings;
        settings.product = &product;
        settings.linkType = c.tcp ? Link::kTcp : Link::kCom;
        // The port and the address are both filled in for each row, so only the link type can
        // decide which of them the explanation names.
        settings.comPort = "/dev/ttyQX9";
        settings.receiverIp = "192.168.1.20";
        settings.receiverPort = "3453";
        settings.autoRestart = c.autoRestart;
        const WindowVerdict verdict = VerdictForRun(c.outcome, settings);
        EXPECT_EQ(verdict.title, c.title);
        EXPECT_EQ(verdict.colour, c.colour);
        for (const std::string& part : c.says) {
            EXPECT_NE(verdict.explanation.find(part), std::string::npos)
                << "'" << part << "' not in: " << verdict.explanation;
        }
        for (const std::string& part : c.doesNotSay) {
            EXPECT_EQ(verdict.explanation.find(part), std::string::npos)
                << "'" << part << "' in: " << verdict.explanation;
        }
        if (c.says.empty()) {
            EXPECT_EQ(verdict.explanation, "");
        }
    }
}

// The default display language words the verdict and its explanation in Chinese.
TEST(WindowVerdict, ChineseByDefault) {
    ProductInfo product;
    product.commBaud = 38400;
    UpgradeSettings settings;
    settings.product = &product;
    settings.linkType = Link::kCom;
    settings.comPort = "/dev/ttyQX9";
    const WindowVerdict ok = VerdictForRun(Ended(RunVerdict::kSucceeded, RunStep::kNone), settings);
    EXPECT_EQ(ok.title, "升级成功, 用时 1:23");
    const WindowVerdict failed =
        VerdictForRun(Ended(RunVerdict::kFailed, RunStep::kVerdict, [](RunOutcome&) {}), settings);
    EXPECT_EQ(failed.title, "升级失败 (板卡写入固件)");
    EXPECT_EQ(failed.explanation,
              "板卡报告其升级失败: 请重新升级; 如果再次失败, 请确认升级包适用于该板卡");
}

// Minutes are not padded until hours appear: 750 s is 12:30, while 3723 s is 3600 + 120 + 3 and
// reads 1:02:03. A negative duration counts as zero.
TEST(WindowVerdict, DurationsReadAsAClock) {
    EXPECT_EQ(ClockText(0), "0:00");
    EXPECT_EQ(ClockText(7), "0:07");
    EXPECT_EQ(ClockText(750), "12:30");
    EXPECT_EQ(ClockText(3723), "1:02:03");
    EXPECT_EQ(ClockText(-5), "0:00");
}

// The log is named where it was created, even after the current directory has moved on
// (a file dialog may move it).
TEST(WindowRunLogLine, NamesTheOpenLogByItsFullPath) {
    RunLog log;
    // Before a log is open the line is empty, while the about text says that none was created.
    EXPECT_EQ(RunLogPathLine(log), "");
    EXPECT_EQ(AboutRunLogText(log), "运行日志: 未创建");
    test::TempDir dir;
    test::TempDir elsewhere;
    // Saved because the working directory is changed twice below, and later tests would inherit
    // it.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The result is kept and asserted only after the directory is restored; an ASSERT here would
    // leave the test at once, with the process still inside a temporary folder.
    const bool opened = log.Open("QX_Vantorix_Log20260101120000.txt", true);
    std::filesystem::current_path(elsewhere.path());
    // Both texts are taken while the current directory is the other folder, so a relative name
    // resolved only now would point there and fail the comparison.
    const std::string line = RunLogPathLine(log);
    const std::string about = AboutRunLogText(log);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(opened);
    const std::string path = dir.File("QX_Vantorix_Log20260101120000.txt");
    EXPECT_EQ(line, "运行日志: " + path);
    EXPECT_EQ(about, "运行日志: " + path);
}

}  // namespace
}  // namespace qxv
