#include "session/board_run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "core/app_info.h"
#include "core/report_target.h"
#include "core/run_log.h"
#include "core/said.h"
#include "core/text.h"
#include "core/upgrade_settings.h"
#include "engines/config_summary.h"
#include "engines/run_explanation.h"
#include "engines/upgrade_worker.h"
#include "net/socket_comm.h"
#include "package/package_image.h"
#include "package/validate.h"
#include "session/link_check.h"
#include "session/package_acceptance.h"
#include "session/package_cautions.h"
#include "session/package_trust_words.h"
#include "session/run_log_frame.h"

namespace qxv {

namespace {

UpgradeSettings SettingsFor(const UpgradeJob& job, const UpgradeTarget& target) {
    UpgradeSettings settings;
    if (target.link == Link::kTcp) {
        settings.linkType = Link::kTcp;
        settings.receiverIp = target.host;
        settings.receiverPort = target.tcpPort;
    } else {
        settings.linkType = Link::kCom;
        settings.comPort = target.port;
        settings.receiverPort = kDefaultReceiverPort;
    }
    settings.autoRestart = job.autoRestart;
    settings.rebootAfterUpgrade = job.reboot;
    settings.packagePath = job.packagePath;
    return settings;
}

// Why a package was refused before anything ran, for the result.
Said RefusalExplanation(int32_t validation) {
    switch (validation) {
        case kPackageUnsupported:
            return Say(TextId::kWhyPackageUnknown);
        case kPackageContentError:
            return Say(TextId::kWhyPackageDamaged);
        case kPackageNotRegularFile:
            return Say(TextId::kWhyPackageNotFile);
        case kPackageNoMemory:
            return Say(TextId::kWhyPackageNoMemory);
        case kPackageTooLarge:
            return Say(TextId::kWhyPackageTooLarge);
        default:
            return Say(TextId::kWhyPackageRefused);
    }
}

}  // namespace

BoardRun::BoardRun(const UpgradeJob& job, const UpgradeTarget& target, RunLog& log,
                   std::string logName, ReportTarget& window, BoardRunListener& listener)
    : job_(job),
      target_(target),
      log_(log),
      logName_(std::move(logName)),
      window_(window),
      listener_(listener) {}

void BoardRun::RequestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopAsked_ = true;
    if (core_ != nullptr) {
        core_->RequestStop();
    }
}

BoardSample BoardRun::Sample() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return core_ != nullptr ? core_->Sample() : BoardSample{};
}

// The package's validation and the link's check; false when nothing may run.
bool BoardRun::Validate(BoardResult& result, std::shared_ptr<const PackageImage>* package) {
    // The station's image when it has one (validated again on the image, for this board's
    // run log, without reading the file), else the file read once for this board.
    PackageAcceptance accepted =
        AcceptPackage(job_.packagePath, job_.package, job_.trust, {target_.link}, &log_);
    *package = accepted.image;
    result.product = accepted.product;
    const ProductInfo& product = result.product;
    const std::string& openError = accepted.openError;
    const Said& refusal = accepted.message;
    const std::string& message = refusal.chinese;
    RunOutcome& outcome = result.outcome;
    outcome.verdict = RunVerdict::kFailed;  // until the package and the link are accepted
    outcome.failedStep = RunStep::kReadPackage;
    if (accepted.refusal == PackageAcceptance::Refusal::kCannotOpen) {
        outcome.failingLine = "cannot open package: " + openError;
        result.explanation = Say(TextId::kWhyPackageNotOpened, openError.c_str());
        outcome.tooManyOpenFiles =
            openError == std::strerror(EMFILE) || openError == std::strerror(ENFILE);
        listener_.Notice({BoardNotice::Kind::kPackageNotOpened, job_.packagePath, openError});
        return false;
    }
    if (accepted.refusal == PackageAcceptance::Refusal::kInvalid) {
        outcome.failingLine = message;
        outcome.failingLineEnglish = refusal.english;
        result.explanation = RefusalExplanation(accepted.validation);
        listener_.Notice({BoardNotice::Kind::kPackageRefused, job_.packagePath, refusal.Shown()});
        return false;
    }
    const TrustDecision& trust = accepted.trust;
    result.signature = trust.signature;
    if (accepted.refusal == PackageAcceptance::Refusal::kUntrusted) {
        outcome.failingLine = TrustRefusalText(trust);
        outcome.failingLineEnglish = TrustRefusal(trust).english;
        result.explanation = Say(TextId::kWhyPackageUntrusted, trust.reason.c_str());
        log_.WriteLine(TrustRefusalText(trust));
        listener_.Notice({BoardNotice::Kind::kPackageUntrusted, job_.packagePath, trust.reason});
        return false;
    }
    if (accepted.refusal == PackageAcceptance::Refusal::kLinkRefused) {
        // As the wizard refuses it: the link cannot carry this package to this board.
        const LinkRefusal& refusal = accepted.link;
        outcome.failedStep = RunStep::kUnsupportedLink;
        outcome.failingLine = refusal.message.chinese;
        outcome.failingLineEnglish = refusal.message.english;
        result.explanation = refusal.explanation;
        log_.WriteLine(refusal.message.chinese);
        listener_.Notice({refusal.kind == LinkRefusal::Kind::kNoTcpService
                              ? BoardNotice::Kind::kTcpRefused
                              : BoardNotice::Kind::kLinkRefused,
                          product.productName, refusal.message.Shown()});
        return false;
    }
    outcome = RunOutcome{};
    return true;
}

BoardResult BoardRun::Run() {
    BoardResult result;
    result.begin = std::chrono::system_clock::now();
    UpgradeSettings settings = SettingsFor(job_, target_);

    if (BeginRunLog(log_, logName_)) {
        result.logFile = log_.FileName();
    } else {
        listener_.Notice({BoardNotice::Kind::kLogNotCreated, logName_, log_.LastError()});
    }
    const auto finish = [this, &result] {
        EndRunLog(log_);
        if (!result.logFile.empty() && !log_.LastError().empty()) {
            // A write failed (a full disk): the log lacks lines, and that is said.
            listener_.Notice({BoardNotice::Kind::kLogIncomplete, result.logFile, log_.LastError()});
        }
        result.end = std::chrono::system_clock::now();
        return result;
    };

    if (!Validate(result, &settings.package)) {
        result.refused = true;
        return finish();
    }
    ProductInfo& product = result.product;
    const int32_t defaultBaud = product.commBaud;
    if (const auto caution = target_.link == Link::kTcp || !job_.baud.empty()
                                 ? std::nullopt
                                 : CommBaudCaution(product)) {
        // The board is spoken to at the package's odd rate: say so, as check does.
        listener_.Notice({BoardNotice::Kind::kPackageCaution, caution->chinese, caution->english});
    }
    if (!job_.baud.empty()) {
        product.commBaud = std::stoi(job_.baud);
        product.userBaud = true;
    }
    if (!job_.downloadBaud.empty()) {
        product.downloadBaud = std::stoi(job_.downloadBaud);
    }
    settings.product = &product;
    WriteConfigurationLog(
        BuildConfigurationSummary(settings, product) + SignerSummaryLine(result.signature), &log_);
    listener_.Accepted(product, result.signature);

    settings.window = &window_;
    if (!RunWorker(settings, defaultBaud, result)) {
        result.outcome.verdict = RunVerdict::kFailed;
        result.outcome.failedStep = RunStep::kStartBoard;
        result.outcome.failingLine = "cannot start the upgrade worker";
        result.explanation = ExplainRunInBoth(result.outcome, {});
        listener_.Notice({BoardNotice::Kind::kWorkerNotStarted, "", ""});
        return finish();
    }
    listener_.WorkerEnded();
    result.ran = true;
    listener_.RunEnded(result.outcome, result.explanation, log_);
    return finish();
}

// The worker's run, from its making to its outcome and explanation; false when no worker
// could be started. The worker and its TCP link are gone when it returns.
bool BoardRun::RunWorker(const UpgradeSettings& settings, int32_t defaultBaud,
                         BoardResult& result) {
    CSocketManager tcpLink;
    BoardRunCore core(log_, tcpLink);
    if (!MakeWorker(core, settings)) {
        return false;
    }
    core.Begin();
    const RunOutcome outcome = core.Finish();
    {
        // The worker has ended: nothing reports to the window or writes to the log.
        std::lock_guard<std::mutex> lock(mutex_);
        core_ = nullptr;
    }
    result.bytesTotal = core.Worker()->Meter().bytesTotal.load();
    result.outcome = outcome;
    result.explanation = core.Explanation(outcome, defaultBaud);
    return true;
}
// The worker of the package's family, reporting to the board's window and run log; the
// run takes a stop asked before it was made.
bool BoardRun::MakeWorker(BoardRunCore& core, const UpgradeSettings& settings) {
    // The operator has to act now: say so on the face's own channel.
    const auto step = [this](RunStep step) {
        if (step == RunStep::kPowerCycle) {
            listener_.Notice({BoardNotice::Kind::kPowerCycle, "", ""});
        } else if (step == RunStep::kBootPrompt) {
            listener_.Notice({BoardNotice::Kind::kResetRequest, "", ""});
        }
    };
    BoardRunCore::LogEcho echo;
    if (job_.verbose) {
        echo = [this](const Said& text) {
            window_.AppendShownLine({FormatLogStamp(std::chrono::system_clock::now()), true, text});
        };
    }
    if (!core.Make(settings, step, echo)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    core_ = &core;
    if (stopAsked_) {
        core.RequestStop();
    }
    return true;
}

}  // namespace qxv
