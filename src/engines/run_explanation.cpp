#include "engines/run_explanation.h"

#include "core/text.h"

namespace qxv {

namespace {

int Seconds(int32_t ms) {
    return static_cast<int>((ms + 999) / 1000);
}

// "check the cable, the power and the rate (38400 baud, ...)".
std::string LineChecks(const RunExplanationContext& c) {
    std::string rate = Format("%d baud", static_cast<int>(c.baud));
    if (c.userBaud && !c.rateChoice.empty()) {
        rate += " " + c.rateChoice;
    } else if (c.userBaud) {
        rate += Format(" from --baud; the package's default for this family is %d",
                       static_cast<int>(c.defaultBaud));
    } else {
        rate += ", the package's default for this family";
    }
    return "check the cable, the power and the rate (" + rate + ")";
}

std::string TransferFailure(const char* what, const RunOutcome& o, const RunExplanationContext& c) {
    return Format(
               "the XMODEM transfer of %s failed (%d blocks sent again, %d answers did not "
               "come): ",
               what, static_cast<int>(o.blocksResent), static_cast<int>(o.answerTimeouts)) +
           LineChecks(c) + ", then run the upgrade again";
}

std::string StreamFailureWhy(const RunOutcome& o, const RunExplanationContext& c) {
    const auto bytes = static_cast<long long>(o.bytesSent);
    switch (o.streamFailure) {
        case StreamFailure::kPeerClosed:
            return Format(
                "the receiver %s closed or reset the connection after %lld bytes of the "
                "package: restart the receiver and run the upgrade again; if it happens "
                "again, check that the package is for this receiver",
                c.target.c_str(), bytes);
        case StreamFailure::kStalled:
            return Format(
                "the package's stream to the receiver %s made no progress for %d s (%lld "
                "bytes sent): check the network and the receiver's power, then run the "
                "upgrade again",
                c.target.c_str(), Seconds(o.waitBudgetMs), bytes);
        case StreamFailure::kNotAcknowledged:
            return Format(
                "the receiver %s did not acknowledge the last bytes of the package within "
                "%d s (all %lld bytes were sent): check the network and the receiver's "
                "power, then run the upgrade again",
                c.target.c_str(), Seconds(o.waitBudgetMs), bytes);
        case StreamFailure::kNone:
            break;
    }
    return Format(
        "the package's stream to the receiver %s failed after %lld bytes: check the "
        "network and the receiver, then run the upgrade again",
        c.target.c_str(), bytes);
}

std::string WhyFailed(const RunOutcome& o, const RunExplanationContext& c) {
    const int waited = Seconds(o.waitBudgetMs);
    if (o.tooManyOpenFiles) {
        return "the system refused to open another file, device or connection (too many "
               "open files: the limit of this process, see ulimit -n, or of the system): "
               "close other programs or raise the limit, then run the upgrade again";
    }
    if (!o.unwrittenCommand.empty()) {
        return Format("the command '%s' could not be written to the serial port %s: ",
                      EscapeUnprintable(o.unwrittenCommand).c_str(), c.target.c_str()) +
               LineChecks(c) + ", then run the upgrade again";
    }
    switch (o.failedStep) {
        case RunStep::kBootPrompt:
            return Format("the board did not answer the reset prompt within %d s: ", waited) +
                   LineChecks(c) + ", and reset or power the board when asked";
        case RunStep::kSendDaemon:
            return TransferFailure("the daemon program", o, c);
        case RunStep::kDaemonCheck:
            return Format("the daemon program did not confirm that it runs within %d s: ", waited) +
                   LineChecks(c) + ", then run the upgrade again";
        case RunStep::kProductCheck:
            if (!o.boardProduct.empty() || !o.packageProduct.empty()) {
                return Format(
                    "the product-name check failed: the package is for '%s' but the "
                    "board says it is '%s'; choose the package made for this board",
                    EscapeUnprintable(o.packageProduct).c_str(),
                    EscapeUnprintable(o.boardProduct).c_str());
            }
            return Format("the board did not answer the product-name query within %d s: ", waited) +
                   LineChecks(c);
        case RunStep::kSendModule:
            return TransferFailure("a module", o, c);
        case RunStep::kModuleAnswer:
            return Format("the board did not confirm the module it received within %d s: ",
                          waited) +
                   LineChecks(c) + ", then run the upgrade again";
        case RunStep::kResetBoard:
            return Format(
                "the board did not confirm the reset command within %d s; the modules "
                "were sent: restart the board by hand and check its version",
                waited);
        case RunStep::kAwaitUpdater:
            if (c.autoRestart) {
                return Format(
                           "the board stayed silent after the restart request (waited %d s "
                           "for its updater): ",
                           waited) +
                       LineChecks(c) + ", or run without " + c.restartChoice +
                       " and power-cycle the board when asked";
            }
            return Format(
                       "the board did not come up in its updater within %d s of the "
                       "power-cycle request: power-cycle the board as soon as the tool asks; ",
                       waited) +
                   LineChecks(c);
        case RunStep::kProgressTimer:
            return "the progress timer could not start (the system is short of resources); run "
                   "the upgrade again";
        case RunStep::kSendPackage:
            return TransferFailure("the package", o, c);
        case RunStep::kVerdict:
            if (o.waitBudgetMs > 0) {
                return Format(
                    "the board did not report the upgrade's result within %d s of the "
                    "transfer: keep it powered, check its version, run the upgrade "
                    "again if needed",
                    waited);
            }
            return "the board reported that its upgrade failed: run the upgrade again; if it "
                   "fails again, check that the package fits this board";
        case RunStep::kConnect:
            switch (o.connectFailure) {
                case ConnectFailure::kRefused:
                    return Format(
                        "the receiver %s refused the connection: nothing listens on "
                        "that port; check the port (3453 by default) and that the "
                        "receiver's upgrade service runs",
                        c.target.c_str());
                case ConnectFailure::kNoAnswer:
                    return Format(
                        "the receiver %s did not answer the connection request: check "
                        "the address, the network (firewall, cable) and that the "
                        "receiver is powered",
                        c.target.c_str());
                case ConnectFailure::kNameUnresolved:
                    return Format(
                        "the name of the receiver %s did not resolve to an address: "
                        "check the spelling and the name service, or give its IP "
                        "address",
                        c.target.c_str());
                default:
                    return Format(
                        "no connection to the receiver %s could be made: check the "
                        "address and the network",
                        c.target.c_str());
            }
        case RunStep::kHandshake:
            if (o.waitBudgetMs > 0) {
                return Format(
                    "the receiver %s took the connection but did not answer the "
                    "handshake within %d s (or closed it): check that the address is "
                    "the receiver's upgrade service and restart the receiver",
                    c.target.c_str(), waited);
            }
            return Format(
                "the receiver %s did not accept the handshake: check that the package "
                "is for this receiver",
                c.target.c_str());
        case RunStep::kStream:
            return StreamFailureWhy(o, c);
        case RunStep::kReadPackage:
            return "the package could not be read (moved, changed or unreadable while the upgrade "
                   "ran): check the file and run the upgrade again";
        case RunStep::kUnsupportedLink:
            return "the link type is not supported";
        case RunStep::kStartBoard:
            return "the system gave the tool no thread to run this board on (a limit on "
                   "threads or memory): close other programs or upgrade fewer boards at once "
                   "(--jobs), then run the upgrade again";
        case RunStep::kNone:
        case RunStep::kOpenPort:
        case RunStep::kLinkLost:
        case RunStep::kPowerCycle:
            break;
    }
    return {};
}

}  // namespace

std::string ExplainRunFailure(const RunOutcome& outcome, const RunExplanationContext& context) {
    if (outcome.verdict == RunVerdict::kStopped) {
        if (outcome.failedStep == RunStep::kNone) {
            return "the upgrade was stopped on request; the board may need the upgrade again";
        }
        return Format(
            "the upgrade was stopped on request at step '%s'; the board may need the "
            "upgrade again",
            RunStepName(outcome.failedStep));
    }
    if (outcome.verdict != RunVerdict::kFailed) {
        return {};
    }
    const std::string why = WhyFailed(outcome, context);
    if (why.empty()) {
        return {};
    }
    return Format("the upgrade failed at step '%s': ", RunStepName(outcome.failedStep)) + why;
}

std::string PowerCycleNotice(int seconds) {
    return Format(
        "power-cycle the board now: the tool waits about %d s for it to come up in its "
        "updater",
        seconds);
}

}  // namespace qxv
