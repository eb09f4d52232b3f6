/*
 * Checks the texts and progress bar messages the window shows, by comparing what the view
 * functions return for given verdicts, steps and settings; no window is opened. The display
 * language is state shared by the whole process: the wait and verdict tests switch it to English
 * through a fixture, and the target test needs it back at Chinese. Bar messages are compared as
 * data, so their order inside the returned list counts.
 */
#include "session/window_view.h"

#include <gtest/gtest.h>

#include <string>

#include "core/language.h"
#include "core/report_target.h"
#include "session/progress_messages.h"
#include "session/window_words.h"

namespace qxv {
namespace {

// The bar's colour after each ending: sent twice, because the bar shows a stored colour
// from its next paint on. The position is never touched at an ending.
TEST(WindowView, BarColourTellsTheEnding) {
    // The last row has no colour to compare: a run that has not finished must give an empty list,
    // so its 0 is never read.
    const struct {
        RunVerdict verdict;
        bool coloured;
        uint32_t colour;
    } cases[] = {{RunVerdict::kSucceeded, true, kBarGreen},
                 {RunVerdict::kFailed, true, kBarRed},
                 {RunVerdict::kStopped, true, kBarRed},
                 {RunVerdict::kNotFinished, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.verdict));
        const std::vector<BarMessage> messages = BarAtEnding(c.verdict);
        if (!c.coloured) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // An ASSERT leaves the whole test, so a wrong count here also skips the remaining verdicts
        // and the start check.
        ASSERT_EQ(messages.size(), 2u);
        for (const BarMessage& m : messages) {
            EXPECT_EQ(m.message, kPbmSetBarColor);
            EXPECT_EQ(static_cast<uint32_t>(m.lParam), c.colour);
        }
    }
    // A Start: the range 0 to 100, blue, empty.
    const std::vector<BarMessage> start = BarAtStart();
    // Guards front() and back() below, which are undefined on an empty vector.
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.front().message, kPbmSetRange);
    // The range message packs both limits into one value, the low one in the lower 16 bits and the
    // high one above it: 100 << 16 is 6553600, which reads as 0 to 100.
    EXPECT_EQ(start.front().lParam, intptr_t(100) << 16);
    EXPECT_EQ(start.back().message, kPbmSetPos);
    EXPECT_EQ(start.back().wParam, 0u);
}

class EnglishOnScreen : public ::testing::Test {
  protected:
    void SetUp() override { SetDisplayLanguage(Language::kEnglish); }
    // Runs even after a failed assertion, so a failure here cannot leave English on for tests that
    // expect Chinese.
    void TearDown() override { SetDisplayLanguage(Language::kChinese); }
};

// Each silent wait says its limit and the time left; the board's own writing counts up
// to its limit; a step without such a wait says nothing.
TEST_F(EnglishOnScreen, WaitsSayTheirLimitAndTheTimeLeft) {
    // Elapsed seconds are held within the limit. The boot prompt has 100 s: after 7 s, 93 remain
    // (1:33), and after 130 s the text stays at 0:00 instead of going negative. The board's
    // writing counts up: 83 s is 1:23, while 900 s stops at the 480 s limit, 8:00.
    const struct {
        RunStep step;
        int64_t elapsed;
        const char* text;
    } cases[] = {
        {RunStep::kBootPrompt, 7,
         "Waiting for the board's boot prompt (reset the receiver): 1:33 left of 1:40"},
        {RunStep::kBootPrompt, 130,
         "Waiting for the board's boot prompt (reset the receiver): 0:00 left of 1:40"},
        {RunStep::kPowerCycle, 5, "Waiting for the board's updater: about 0:10 left of 0:15"},
        {RunStep::kHandshake, 0,
         "Waiting for the receiver's answer to the handshake: 0:20 left of 0:20"},
        {RunStep::kVerdict, 83,
         "The board writes its firmware, keep it powered: 1:23 so far (the tool waits up to "
         "8:00)"},
        {RunStep::kVerdict, 900,
         "The board writes its firmware, keep it powered: 8:00 so far (the tool waits up to "
         "8:00)"},
        {RunStep::kSendPackage, 3, ""},
        {RunStep::kNone, 3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WaitStatusText(c.step, c.elapsed), c.text);
    }
}

TEST_F(EnglishOnScreen, VerdictNamesTheStepInWordsAndStartsASentence) {
    RunOutcome outcome;
    outcome.verdict = RunVerdict::kStopped;
    outcome.failedStep = RunStep::kSendPackage;
    const WindowVerdict stopped = VerdictForRun(outcome, {});
    EXPECT_EQ(stopped.title, "Upgrade stopped");
    EXPECT_EQ(stopped.explanation,
              "The upgrade was stopped on request at step 'sending the package'; the board may "
              "need the upgrade again");
    EXPECT_EQ(stopped.verdict, RunVerdict::kStopped);
    outcome.verdict = RunVerdict::kFailed;
    outcome.failedStep = RunStep::kOpenPort;
    EXPECT_EQ(VerdictForRun(outcome, {}).title, "Upgrade failed (opening the port)");
    // The same outcome is worded again after the switch, so the title must follow the language at
    // the time of the call.
    SetDisplayLanguage(Language::kChinese);
    EXPECT_EQ(VerdictForRun(outcome, {}).title, "升级失败 (打开串口)");
}

// The information box puts an engine's text on its stamped line, whatever line ends the
// engine wrote around it.
TEST(WindowView, InfoBoxKeepsTheTextOnTheStampedLine) {
    // Breaks right after the stamp go, blank lines collapse and a lone line feed becomes a CR LF
    // pair: "a\r\n\r\nb\n" turns into "a\r\nb\r\n".
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"2026-12-15 16:00:00:000 => 打开串口:COM1成功!\r\n",
         "2026-12-15 16:00:00:000 => 打开串口:COM1成功!\r\n"},
        {"2026-12-15 16:00:00:000 => \r\nUpdating done successfully!!!\r\n\r\n",
         "2026-12-15 16:00:00:000 => Updating done successfully!!!\r\n"},
        {"2026-12-15 16:00:00:000 .. \r\nlog only\r\n", "2026-12-15 16:00:00:000 .. log only\r\n"},
        {"a\r\n\r\nb\n", "a\r\nb\r\n"},
        {"运行日志: /tmp/x.txt\r\n", "运行日志: /tmp/x.txt\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InfoBoxText(c.line), c.shown) << c.line;
    }
}

TEST(WindowView, TargetNamesWhatTheNextStartUses) {
    UpgradeSettings settings;
    settings.linkType = Link::kCom;
    settings.comPort = "COM3";
    EXPECT_EQ(TargetText(settings), "升级目标: COM3");
    // comPort still holds COM3 from above; the text must follow the link type and ignore the field
    // left over from the other link.
    settings.linkType = Link::kTcp;
    settings.receiverIp = "10.0.0.5";
    settings.receiverPort = "3453";
    EXPECT_EQ(TargetText(settings), "升级目标: 10.0.0.5:3453");
}

}  // namespace
}  // namespace qxv
