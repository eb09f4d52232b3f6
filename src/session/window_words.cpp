/*
 * Builds the words for a run that has ended, and for where its log is kept. VerdictForRun picks
 * the title from the verdict and the failed step; for a failure it asks ExplainRunFailure first
 * and falls back on OwnExplanation when that returns nothing. Step names in titles come from
 * StepTitle, while the prefix cut from an explanation is built with RunStepName.
 */
#include "session/window_words.h"

#include "core/run_log.h"
#include "core/said.h"
#include "core/text.h"
#include "engines/run_explanation.h"
#include "package/product.h"
#include "session/window_view.h"

namespace qxv {

namespace {

RunExplanationContext ContextOf(const UpgradeSettings& settings) {
    // Settings without a product are allowed; the rate is then passed as 0.
    RunExplanationContext context = ExplanationContextOf(
        settings, settings.product != nullptr ? settings.product->commBaud : 0);
    context.wizard = true;
    return context;
}

// The title names the step already; the explanation goes on from there.
std::string WithoutStepPrefix(const std::string& text, RunStep step) {
    // The prefix is made from the catalogue's own sentence with an empty second part, so it
    // follows changes of wording as long as that part stays last. If it does not match, the
    // explanation is shown whole.
    const std::string prefix = Say(TextId::kWhyFailedAt, RunStepName(step), "").Shown();
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// The steps the engines' explanations leave to their owner, explained from the outcome.
std::string OwnExplanation(const RunOutcome& outcome, const UpgradeSettings& settings) {
    const std::string port = EscapeUnprintable(settings.comPort);
    switch (outcome.failedStep) {
        case RunStep::kOpenPort: {
            // Stays empty when the system gave no text, so the sentence below simply goes without
            // that part.
            const std::string said =
                outcome.portSystemText.empty()
                    ? std::string()
                    : Say(TextId::kWhySystemSaid, EscapeUnprintable(outcome.portSystemText).c_str())
                          .Shown();
            return Say(TextId::kWhyPortNotOpened, port.c_str(), said.c_str(),
                       DisplayText(TextId::kSettingsButton))
                .Shown();
        }
        case RunStep::kLinkLost:
            return Say(TextId::kWhyLinkFailed, port.c_str()).Shown();
        default:
            break;
    }
    // With no failing line either, the verdict has a title and no explanation.
    if (outcome.failingLine.empty()) {
        return {};
    }
    return Say(TextId::kWhyLastLine, EscapeUnprintable(outcome.failingLine).c_str()).Shown();
}

}  // namespace

std::string ClockText(int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    // 3723 seconds give 1, 2 and 3, shown as "1:02:03"; 83 seconds give "1:23", without hours. The
    // casts make the arguments match %lld where int64_t is a plain long.
    const auto h = static_cast<long long>(seconds / 3600);
    const auto m = static_cast<long long>(seconds / 60 % 60);
    const auto s = static_cast<long long>(seconds % 60);
    return h > 0 ? Format("%lld:%02lld:%02lld", h, m, s) : Format("%lld:%02lld", m, s);
}

WindowVerdict VerdictForRun(const RunOutcome& outcome, const UpgradeSettings& settings) {
    WindowVerdict verdict;
    // Set before the switch so that every return carries it, the early one for an unfinished run
    // included.
    verdict.verdict = outcome.verdict;
    switch (outcome.verdict) {
        case RunVerdict::kNotFinished:
            return verdict;
        case RunVerdict::kSucceeded:
            // The duration is counted in microseconds, and adding half a second rounds it to the
            // nearest second: 82600000 becomes 83, shown as "1:23".
            verdict.title = Say(TextId::kWindowSucceededIn,
                                ClockText((outcome.duration.count() + 500000) / 1000000).c_str())
                                .Shown();
            verdict.colour = kVerdictGreen;
            return verdict;
        case RunVerdict::kStopped:
            verdict.title = DisplayText(TextId::kWindowStopped);
            // The colour is left at its default, so a stop reads in red like a failure.
            verdict.explanation = AsSentence(
                outcome.failedStep == RunStep::kNone
                    ? std::string(DisplayText(TextId::kWhyStopped))
                    : Say(TextId::kWhyStoppedAt, StepTitle(outcome.failedStep).c_str()).Shown());
            return verdict;
        case RunVerdict::kFailed:
            break;
    }
    verdict.title =
        outcome.failedStep == RunStep::kNone
            ? std::string(DisplayText(TextId::kWindowFailed))
            : Say(TextId::kWindowFailedAt, StepTitle(outcome.failedStep).c_str()).Shown();
    const std::string explained =
        ExplainRunFailure(outcome, ContextOf(settings), DisplayLanguage());
    // The capital is set last, because cutting the prefix can leave a text that starts in the
    // middle of a sentence.
    verdict.explanation =
        AsSentence(explained.empty() ? OwnExplanation(outcome, settings)
                                     : WithoutStepPrefix(explained, outcome.failedStep));
    return verdict;
}

std::string RunLogPathLine(const RunLog& log) {
    if (!log.IsOpen()) {
        return {};
    }
    return Say(TextId::kRunLogPath, log.FullPath().c_str()).Shown();
}

std::string AboutRunLogText(const RunLog& log) {
    const std::string line = RunLogPathLine(log);
    return line.empty() ? std::string(DisplayText(TextId::kNoRunLog)) : line;
}

}  // namespace qxv
