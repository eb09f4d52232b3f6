#include "cli/verdict_line.h"

#include "cli/figures_text.h"
#include "core/text.h"
#include "session/verdict_words.h"

namespace qxv::cli {

namespace {

// The explanation without the words that repeat the verdict and the step.
std::string Why(const RunOutcome& outcome, const std::string& explanation) {
    const char* step = RunStepName(outcome.failedStep);
    const std::string heads[] = {
        Format("the upgrade failed at step '%s': ", step),
        Format("the upgrade was stopped on request at step '%s'; ", step),
        "the upgrade was stopped on request; ",
    };
    for (const std::string& head : heads) {
        if (explanation.rfind(head, 0) == 0) {
            return explanation.substr(head.size());
        }
    }
    return explanation;
}

}  // namespace

std::string VerdictLineText(const RunOutcome& outcome, double seconds,
                            const std::string& explanation) {
    if (outcome.verdict == RunVerdict::kSucceeded) {
        return "upgrade succeeded in " + ClockText(seconds);
    }
    std::string text = std::string("upgrade ") + VerdictName(outcome.verdict);
    if (outcome.failedStep != RunStep::kNone) {
        text += std::string(" at step ") + RunStepName(outcome.failedStep);
    }
    const std::string why = Why(outcome, explanation);
    if (!why.empty()) {
        text += ": " + EscapeUnprintable(why);
    }
    return text;
}

}  // namespace qxv::cli
