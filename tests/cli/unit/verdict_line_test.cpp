// The verdict line a run of one board ends with on a terminal, for a table of outcomes
// with the explanations the runs give: each says its verdict and step once.

#include "cli/verdict_line.h"

#include <gtest/gtest.h>

#include <string>

#include "engines/run_explanation.h"

namespace qxv::cli {
namespace {

// The wait budget is in milliseconds, while the line shows seconds: 100000 appears as "within 100
// s".
RunOutcome Outcome(RunVerdict verdict, RunStep step, int32_t waitBudgetMs = 0) {
    RunOutcome outcome;
    outcome.verdict = verdict;
    outcome.failedStep = step;
    outcome.waitBudgetMs = waitBudgetMs;
    return outcome;
}

// The line is built from verdict, step and explanation, and a part with nothing to say is left out
// along with its punctuation. Only success shows the time, cut to whole seconds: 83.4 gives 1:23,
// and 3725 is 3600 + 2 * 60 + 5, so 1:02:05.
TEST(VerdictLine, SaysTheVerdictTheStepAndWhyOnce) {
    RunExplanationContext serial;
    serial.target = "/dev/ttyUSB0";
    // Both rates are equal, which is why the boot prompt case expects the rate to be called the
    // package's default.
    serial.baud = 38400;
    serial.defaultBaud = 38400;
    const struct {
        const char* name;
        RunOutcome outcome;
        double seconds;
        std::string explanation;  // empty: the run's own, from ExplainRunFailure
        const char* line;
    } cases[] = {
        {"succeeded", Outcome(RunVerdict::kSucceeded, RunStep::kNone), 83.4, "",
         "upgrade succeeded in 1:23"},
        {"long run", Outcome(RunVerdict::kSucceeded, RunStep::kNone), 3725, "",
         "upgrade succeeded in 1:02:05"},
        {"board said failed", Outcome(RunVerdict::kFailed, RunStep::kVerdict), 40, "",
         "upgrade failed at step verdict: the board reported that its upgrade failed: run the "
         "upgrade again; if it fails again, check that the package fits this board"},
        {"no boot prompt", Outcome(RunVerdict::kFailed, RunStep::kBootPrompt, 100000), 100, "",
         "upgrade failed at step boot-prompt: the board did not answer the reset prompt within "
         "100 s: check the cable, the power and the rate (38400 baud, the package's default for "
         "this family), and reset or power the board when asked"},
        {"stopped in a step", Outcome(RunVerdict::kStopped, RunStep::kSendPackage), 9, "",
         "upgrade stopped at step send-package: the board may need the upgrade again"},
        {"stopped before a step", Outcome(RunVerdict::kStopped, RunStep::kNone), 1, "",
         "upgrade stopped: the board may need the upgrade again"},
        {"port explained by the tool", Outcome(RunVerdict::kFailed, RunStep::kOpenPort), 0,
         "serial device /dev/ttyQX does not exist.",
         "upgrade failed at step open-port: serial device /dev/ttyQX does not exist."},
        {"outside bytes", Outcome(RunVerdict::kFailed, RunStep::kOpenPort), 0,
         "serial device /dev/a\x1b[2Jb does not exist.",
         "upgrade failed at step open-port: serial device /dev/a\\x1b[2Jb does not exist."},
        {"nothing to explain", Outcome(RunVerdict::kFailed, RunStep::kLinkLost), 0, "",
         "upgrade failed at step link-lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case's own text replaces the run's explanation, as when the tool itself has looked at
        // the port. For the lost link the run's explanation must be empty too, so the line ends
        // after the step, without a colon.
        const std::string explanation =
            c.explanation.empty() ? ExplainRunFailure(c.outcome, serial) : c.explanation;
        // The explanation is passed on raw, so the escape byte in the device name has to be made
        // visible by VerdictLineText.
        EXPECT_EQ(VerdictLineText(c.outcome, c.seconds, explanation), c.line);
    }
}

// In Chinese the line is Chinese throughout and still says the step once.
TEST(VerdictLine, SpeaksTheChosenLanguage) {
    // The rates are left unset because none of the outcomes below mentions them.
    RunExplanationContext serial;
    serial.target = "/dev/ttyUSB0";
    // The language goes to both calls: the explanation and the words around it are made
    // separately, and leaving it out of one would mix two languages in a line.
    const auto line = [&](const RunOutcome& outcome, double seconds) {
        return VerdictLineText(outcome, seconds,
                               ExplainRunFailure(outcome, serial, Language::kChinese),
                               Language::kChinese);
    };
    EXPECT_EQ(line(Outcome(RunVerdict::kSucceeded, RunStep::kNone), 83.4), "升级成功, 用时 1:23");
    // The step keeps its English name inside the Chinese sentence, so it reads the same in both
    // languages.
    EXPECT_EQ(line(Outcome(RunVerdict::kFailed, RunStep::kVerdict), 40),
              "升级在步骤 verdict 失败: 板卡报告其升级失败: 请重新升级; 如果再次失败, "
              "请确认升级包适用于该板卡");
    EXPECT_EQ(line(Outcome(RunVerdict::kStopped, RunStep::kSendPackage), 9),
              "升级在步骤 send-package 停止: 板卡可能需要重新升级");
}

}  // namespace
}  // namespace qxv::cli
