/*
 * Builds a run's closing line from its outcome: success gives only the time taken, while any other
 * verdict gives the step, if there is one, and then the explanation minus an opening that would
 * repeat them.
 */
#include "cli/verdict_line.h"

#include "cli/figures_text.h"
#include "core/said.h"
#include "core/text.h"

namespace qxv::cli {

namespace {

// The words up to and including the first "; " of text (all of it when there is none).
std::string Head(const std::string& text) {
    // The + 2 keeps the separator in the head: "a; b" gives at = 1 and "a; ", so cutting it off
    // leaves "b" with no stray punctuation.
    const size_t at = text.find("; ");
    return at == std::string::npos ? text : text.substr(0, at + 2);
}

// The explanation without the words that repeat the verdict and the step.
std::string Why(const RunOutcome& outcome, const std::string& explanation, Language language) {
    const char* step = RunStepName(outcome.failedStep);
    // These are rendered afresh to be compared as text, so they match only an explanation in the
    // same language and with the same step name.
    const std::string heads[] = {
        Say(TextId::kWhyFailedAt, step, "").In(language),
        Head(Say(TextId::kWhyStoppedAt, step).In(language)),
        Head(Say(TextId::kWhyStopped).In(language)),
    };
    for (const std::string& head : heads) {
        // Searching back from position 0 makes this a prefix test; the first match wins and one
        // head at most is cut.
        if (explanation.rfind(head, 0) == 0) {
            return explanation.substr(head.size());
        }
    }
    return explanation;
}

}  // namespace

std::string VerdictLineText(const RunOutcome& outcome, double seconds,
                            const std::string& explanation, Language language) {
    if (outcome.verdict == RunVerdict::kSucceeded) {
        return Say(TextId::kVerdictSucceededIn, ClockText(seconds).c_str()).In(language);
    }
    const bool stopped = outcome.verdict == RunVerdict::kStopped;
    std::string text;
    if (outcome.failedStep != RunStep::kNone) {
        text = Say(stopped ? TextId::kVerdictStoppedAt : TextId::kVerdictFailedAt,
                   RunStepName(outcome.failedStep))
                   .In(language);
    } else {
        text =
            Say(stopped ? TextId::kVerdictStoppedPlain : TextId::kVerdictFailedPlain).In(language);
    }
    const std::string why = Why(outcome, explanation, language);
    // Empty when there was no explanation or the head was all of it; the line then ends without a
    // colon.
    if (!why.empty()) {
        text += ": " + EscapeUnprintable(why);
    }
    return text;
}

}  // namespace qxv::cli
