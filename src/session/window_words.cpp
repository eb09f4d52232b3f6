#include "session/window_words.h"

#include "core/run_log.h"
#include "core/text.h"
#include "engines/run_explanation.h"
#include "package/product.h"
#include "session/window_texts.h"

namespace qxv {

namespace {

RunExplanationContext ContextOf(const UpgradeSettings& settings) {
    RunExplanationContext context;
    context.tcp = settings.linkType == kLinkTcp;
    context.target =
        context.tcp ? settings.receiverIp + ":" + settings.receiverPort : settings.comPort;
    context.autoRestart = settings.autoRestart;
    if (settings.product != nullptr) {
        context.baud = settings.product->commBaud;
        context.userBaud = settings.product->userBaud;
        context.defaultBaud = settings.product->commBaud;
    }
    context.rateChoice = kRateChoiceText;
    context.restartChoice = kRestartChoiceText;
    return context;
}

// The title names the step already; the explanation goes on from there.
std::string WithoutStepPrefix(const std::string& text, RunStep step) {
    const std::string prefix = Format("the upgrade failed at step '%s': ", RunStepName(step));
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// The steps the engines' explanations leave to their owner, explained from the outcome.
std::string OwnExplanation(const RunOutcome& outcome, const UpgradeSettings& settings) {
    const std::string port = EscapeUnprintable(settings.comPort);
    switch (outcome.failedStep) {
        case RunStep::kOpenPort: {
            const std::string said =
                outcome.portSystemText.empty()
                    ? std::string()
                    : Format(kSystemSaidFormat, EscapeUnprintable(outcome.portSystemText).c_str());
            return Format(kOpenPortExplanationFormat, port.c_str(), said.c_str(),
                          kSettingsButtonText);
        }
        case RunStep::kLinkLost:
            return Format(kLinkLostExplanationFormat, port.c_str());
        default:
            break;
    }
    if (outcome.failingLine.empty()) {
        return {};
    }
    return Format(kLastLineExplanationFormat, EscapeUnprintable(outcome.failingLine).c_str());
}

}  // namespace

std::string ClockText(int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    const auto h = static_cast<long long>(seconds / 3600);
    const auto m = static_cast<long long>(seconds / 60 % 60);
    const auto s = static_cast<long long>(seconds % 60);
    return h > 0 ? Format("%lld:%02lld:%02lld", h, m, s) : Format("%lld:%02lld", m, s);
}

WindowVerdict VerdictForRun(const RunOutcome& outcome, const UpgradeSettings& settings) {
    WindowVerdict verdict;
    switch (outcome.verdict) {
        case RunVerdict::kNotFinished:
            return verdict;
        case RunVerdict::kSucceeded:
            verdict.title =
                Format(kVerdictSucceededFormat,
                       ClockText((outcome.duration.count() + 500000) / 1000000).c_str());
            verdict.colour = kVerdictGreen;
            return verdict;
        case RunVerdict::kStopped:
            verdict.title = kVerdictStoppedText;
            verdict.explanation = ExplainRunFailure(outcome, ContextOf(settings));
            return verdict;
        case RunVerdict::kFailed:
            break;
    }
    verdict.title = outcome.failedStep == RunStep::kNone
                        ? std::string(kVerdictFailedText)
                        : Format(kVerdictFailedFormat, RunStepName(outcome.failedStep));
    const std::string explained = ExplainRunFailure(outcome, ContextOf(settings));
    verdict.explanation = explained.empty() ? OwnExplanation(outcome, settings)
                                            : WithoutStepPrefix(explained, outcome.failedStep);
    return verdict;
}

std::string RunLogPathLine(const RunLog& log) {
    if (!log.IsOpen()) {
        return {};
    }
    return Format(kRunLogPathFormat, log.FullPath().c_str());
}

std::string AboutRunLogText(const RunLog& log) {
    const std::string line = RunLogPathLine(log);
    return line.empty() ? std::string(kNoRunLogText) : line;
}

}  // namespace qxv
