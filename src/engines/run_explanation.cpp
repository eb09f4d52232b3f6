/*
 * Turns the recorded outcome of a run into one sentence for the operator, in the language asked
 * for. ExplainRunFailure deals with stopped runs itself and leaves failed ones to WhyFailed, which
 * looks first for causes that outrank the step, then for a wait that did not run out, and then
 * goes by the failed step. Smaller helpers word the parts that several steps share, such as the
 * line checks and the transfer counts. An empty string means that there is nothing to explain, and
 * it is passed up as such. No state is kept between calls.
 */
#include "engines/run_explanation.h"

#include "core/text.h"
#include "core/text_catalogue.h"
#include "package/product.h"

namespace qxv {

namespace {

// Rounds up, so a short wait does not read as 0 s: 1 ms gives 1 and 1500 ms gives 2. Zero stays 0,
// which WhyFailed takes to mean that no wait ran out.
int Seconds(int32_t ms) {
    return static_cast<int>((ms + 999) / 1000);
}

// The catalogue's texts in one language, formatted.
class Words {
  public:
    explicit Words(Language language) : language_(language) {}

    // The result is a finished string, so callers may pass c_str() of temporaries as arguments:
    // those live until the whole call expression ends.
    template <typename... Args>
    std::string operator()(TextId id, Args... args) const {
        return Say(id, args...).In(language_);
    }

  private:
    Language language_;
};

// "check the cable, the power and the rate (38400 baud, ...)".
std::string LineChecks(const Words& w, const RunExplanationContext& c) {
    const auto baud = static_cast<int>(c.baud);
    // The default rate is worded alike for the wizard and the command line. Of the two user-set
    // cases, only the command line's also names the package's default rate.
    const std::string rate = !c.userBaud ? w(TextId::kWhyRateDefault, baud)
                             : c.wizard
                                 ? w(TextId::kWhyRateChosen, baud)
                                 : w(TextId::kWhyRateUser, baud, static_cast<int>(c.defaultBaud));
    return w(TextId::kWhyLineChecks, rate.c_str());
}

std::string ChecksThenAgain(const Words& w, const RunExplanationContext& c) {
    return w(TextId::kWhyThenAgain, LineChecks(w, c).c_str());
}

std::string TransferFailure(const Words& w, TextId what, const RunOutcome& o,
                            const RunExplanationContext& c) {
    // With no timeouts the wizard's text gives only the blocks sent again. The command line's text
    // gives both counts, even when one is 0.
    if (c.wizard && o.answerTimeouts == 0) {
        return w(TextId::kWhyTransferResent, w(what).c_str(), static_cast<int>(o.blocksResent),
                 ChecksThenAgain(w, c).c_str());
    }
    return w(c.wizard ? TextId::kWhyTransferUnanswered : TextId::kWhyTransfer, w(what).c_str(),
             static_cast<int>(o.blocksResent), static_cast<int>(o.answerTimeouts),
             ChecksThenAgain(w, c).c_str());
}

// What the stream delivered: the bytes sent, and of them those the receiver
// acknowledged where the system tells.
std::string StreamBytes(const Words& w, const RunOutcome& o) {
    // bytesSent is used as the acknowledged count only when bytesConfirmed is set; otherwise just
    // the bytes handed over are named.
    const auto handed = static_cast<long long>(o.bytesHanded);
    return o.bytesConfirmed
               ? w(TextId::kWhyBytesAcknowledged, handed, static_cast<long long>(o.bytesSent))
               : w(TextId::kWhyBytesSentOnly, handed);
}

std::string StreamFailureWhy(const Words& w, const RunOutcome& o, const RunExplanationContext& c) {
    const std::string bytes = StreamBytes(w, o);
    const char* target = c.target.c_str();
    switch (o.streamFailure) {
        case StreamFailure::kPeerClosed:
            return w(TextId::kWhyPeerClosed, target, bytes.c_str());
        case StreamFailure::kStalled:
            return w(TextId::kWhyStalled, target, Seconds(o.waitBudgetMs), bytes.c_str());
        case StreamFailure::kNotAcknowledged:
            return w(TextId::kWhyNotAcknowledged, target, Seconds(o.waitBudgetMs), bytes.c_str());
        // Gives the plain count of bytes handed over, without the StreamBytes wording, as this
        // case has no acknowledged figure to show.
        case StreamFailure::kUnconfirmed:
            return w(TextId::kWhyUnconfirmed, target, Seconds(o.waitBudgetMs),
                     static_cast<long long>(o.bytesHanded));
        // A stream step that failed without a recorded kind gets the general text below.
        case StreamFailure::kNone:
            break;
    }
    return w(TextId::kWhyStreamFailed, target, bytes.c_str());
}

std::string ConnectFailureWhy(const Words& w, const RunOutcome& o, const RunExplanationContext& c) {
    const char* target = c.target.c_str();
    switch (o.connectFailure) {
        case ConnectFailure::kRefused:
            return w(c.wizard ? TextId::kWhyRefusedWizard : TextId::kWhyRefused, target);
        case ConnectFailure::kNoAnswer:
            return w(TextId::kWhyNoAnswer, target);
        case ConnectFailure::kNameUnresolved:
            return w(TextId::kWhyNameUnresolved, target);
        default:
            return w(TextId::kWhyNoConnection, target);
    }
}

// Checks run from the most specific cause to the most general, and their order decides the text.
// An empty result means that the step has no explanation here.
std::string WhyFailed(const Words& w, const RunOutcome& o, const RunExplanationContext& c) {
    const int waited = Seconds(o.waitBudgetMs);
    // Tested before the step, because running out of files explains the failure better than the
    // place where it showed.
    if (o.tooManyOpenFiles) {
        return w(TextId::kWhyTooManyFiles);
    }
    // The commands end in a line feed, which would break the one-line explanation, so the text is
    // escaped first.
    if (!o.unwrittenCommand.empty()) {
        return w(TextId::kWhyUnwritten, EscapeUnprintable(o.unwrittenCommand).c_str(),
                 c.target.c_str(), ChecksThenAgain(w, c).c_str());
    }
    // A step that waits for an answer and ended without its wait running out had an
    // answer it did not expect: no "within 0 s".
    if (waited == 0) {
        switch (o.failedStep) {
            case RunStep::kProductCheck:
                // With no wait run out and neither name recorded, the query itself was answered
                // with an error. If a name is known, the mismatch text further down applies.
                if (o.boardProduct.empty() && o.packageProduct.empty()) {
                    return w(TextId::kWhyProductQueryError);
                }
                break;
            case RunStep::kBootPrompt:
            case RunStep::kDaemonCheck:
            case RunStep::kModuleAnswer:
            case RunStep::kResetBoard:
            case RunStep::kAwaitUpdater:
                return w(TextId::kWhyUnexpectedAnswer, ChecksThenAgain(w, c).c_str());
            // The remaining steps either do not mention a wait or test the budget themselves
            // below.
            default:
                break;
        }
    }
    switch (o.failedStep) {
        case RunStep::kBootPrompt:
            return w(TextId::kWhyBootPrompt, waited, LineChecks(w, c).c_str());
        case RunStep::kSendDaemon:
            return TransferFailure(w, TextId::kWhatDaemon, o, c);
        case RunStep::kDaemonCheck:
            return w(TextId::kWhyDaemonCheck, waited, ChecksThenAgain(w, c).c_str());
        case RunStep::kProductCheck:
            // A recorded name means that the board did answer, so the mismatch comes before the
            // timeout. Without names the wait must have run out, since a zero wait has returned
            // above.
            if (!o.boardProduct.empty() || !o.packageProduct.empty()) {
                return w(TextId::kWhyProductMismatch, EscapeUnprintable(o.packageProduct).c_str(),
                         EscapeUnprintable(o.boardProduct).c_str());
            }
            return w(TextId::kWhyProductQuery, waited, LineChecks(w, c).c_str());
        case RunStep::kSendModule:
            return TransferFailure(w, TextId::kWhatModule, o, c);
        case RunStep::kModuleAnswer:
            return w(TextId::kWhyModuleAnswer, waited, ChecksThenAgain(w, c).c_str());
        case RunStep::kResetBoard:
            return w(TextId::kWhyResetBoard, waited);
        case RunStep::kAwaitUpdater:
            if (c.autoRestart) {
                // The option is named as the operator knows it: by its label in the wizard, by its
                // flag on the command line.
                const std::string option = c.wizard ? w(TextId::kAutoRestart) : "--auto-restart";
                return w(TextId::kWhyRestartSilent, waited, LineChecks(w, c).c_str(),
                         option.c_str());
            }
            return w(TextId::kWhyUpdaterMissed, waited, LineChecks(w, c).c_str());
        case RunStep::kProgressTimer:
            return w(TextId::kWhyProgressTimer);
        case RunStep::kSendPackage:
            return TransferFailure(w, TextId::kWhatPackage, o, c);
        case RunStep::kVerdict:
            // A positive budget means that no verdict came in time; zero means that the run ended
            // on a verdict of failure. The handshake below is told apart in the same way.
            if (o.waitBudgetMs > 0) {
                return w(TextId::kWhyVerdictTimeout, waited);
            }
            return w(TextId::kWhyVerdictFailed);
        case RunStep::kConnect:
            return ConnectFailureWhy(w, o, c);
        case RunStep::kHandshake:
            if (o.waitBudgetMs > 0) {
                return w(TextId::kWhyHandshakeSilent, c.target.c_str(), waited);
            }
            return w(TextId::kWhyHandshakeRefused, c.target.c_str());
        case RunStep::kStream:
            return StreamFailureWhy(w, o, c);
        case RunStep::kReadPackage:
            return w(TextId::kWhyReadPackage);
        case RunStep::kUnsupportedLink:
            return w(TextId::kWhyUnsupportedLink);
        case RunStep::kStartBoard:
            // Only the command line upgrades several boards at once.
            return w(c.wizard ? TextId::kWhyStartBoardWizard : TextId::kWhyStartBoard);
        // These steps get no text. They are listed by name, without a default, so a compiler that
        // checks switches can point out a step added later.
        case RunStep::kNone:
        case RunStep::kOpenPort:
        case RunStep::kLinkLost:
        case RunStep::kPowerCycle:
            break;
    }
    return {};
}

}  // namespace

// wizard is not set here and stays false, so a caller that runs the wizard has to set it
// afterwards. Without a product, baud stays 0 and userBaud false.
RunExplanationContext ExplanationContextOf(const UpgradeSettings& settings, int32_t defaultBaud) {
    RunExplanationContext context;
    context.link = settings.linkType;
    context.target = settings.linkType == Link::kTcp
                         ? settings.receiverIp + ":" + settings.receiverPort
                         : settings.comPort;
    context.autoRestart = settings.autoRestart;
    if (settings.product != nullptr) {
        context.baud = settings.product->commBaud;
        context.userBaud = settings.product->userBaud;
    }
    context.defaultBaud = defaultBaud;
    return context;
}

std::string ExplainRunFailure(const RunOutcome& outcome, const RunExplanationContext& context,
                              Language language) {
    const Words w(language);
    if (outcome.verdict == RunVerdict::kStopped) {
        // A run stopped before it entered a step has no step name worth showing.
        if (outcome.failedStep == RunStep::kNone) {
            return w(TextId::kWhyStopped);
        }
        return w(TextId::kWhyStoppedAt, RunStepName(outcome.failedStep));
    }
    if (outcome.verdict != RunVerdict::kFailed) {
        return {};
    }
    const std::string why = WhyFailed(w, outcome, context);
    // Returns before the frame is added, or the operator would read that a step failed with no
    // reason after it.
    if (why.empty()) {
        return {};
    }
    return w(TextId::kWhyFailedAt, RunStepName(outcome.failedStep), why.c_str());
}

std::string PowerCycleNotice(int seconds, Language language) {
    return Words(language)(TextId::kPowerCycleNotice, seconds);
}

std::string ResetRequestNotice(int seconds, Language language) {
    return Words(language)(TextId::kResetRequestNotice, seconds);
}

// Builds the whole explanation once for each language, because the nested parts are already in one
// language when they are joined.
Said ExplainRunInBoth(const RunOutcome& outcome, const RunExplanationContext& context) {
    Said said;
    said.chinese = ExplainRunFailure(outcome, context, Language::kChinese);
    said.english = ExplainRunFailure(outcome, context, Language::kEnglish);
    return said;
}

}  // namespace qxv
