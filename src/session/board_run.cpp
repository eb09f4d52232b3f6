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

// The worker wakes the wait when its run ends; the slice only bounds a wait that would
// miss it. Short slices cost a wake-up each for nothing, on every board of a station.
constexpr int kWaitSliceMs = 1000;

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

RunOutcome WaitForWorker(UpgradeWorker& worker) {
    worker.PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
    while (!worker.WaitRunFinished(kWaitSliceMs)) {
    }
    // The serial paths end their thread themselves; the TCP path leaves it idle.
    worker.PostQuit();
    worker.Join();
    return worker.Outcome();
}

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
    if (worker_ != nullptr) {
        worker_->RequestStop();
    }
}

BoardSample BoardRun::Sample() const {
    std::lock_guard<std::mutex> lock(mutex_);
    BoardSample sample;
    if (worker_ != nullptr) {
        const RunMeter& meter = worker_->Meter();
        sample.running = true;
        sample.step = meter.step.load();
        sample.bytesDone = meter.BytesDone();
        sample.bytesTotal = meter.bytesTotal.load();
    }
    return sample;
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
    CSocketManager tcpLink;
    std::unique_ptr<UpgradeWorker> worker = MakeWorker(settings, tcpLink);
    if (!worker || !worker->CreateThread()) {
        result.outcome.verdict = RunVerdict::kFailed;
        result.outcome.failedStep = RunStep::kStartBoard;
        result.outcome.failingLine = "cannot start the upgrade worker";
        result.explanation = ExplainRunInBoth(result.outcome, {});
        listener_.Notice({BoardNotice::Kind::kWorkerNotStarted, "", ""});
        return finish();
    }
    const RunOutcome outcome = RunWorker(*worker);
    result.bytesTotal = worker->Meter().bytesTotal.load();
    worker.reset();
    listener_.WorkerEnded();
    result.ran = true;
    result.outcome = outcome;
    result.explanation = ExplainRunInBoth(outcome, ExplanationContextOf(settings, defaultBaud));
    listener_.RunEnded(outcome, result.explanation, log_);
    return finish();
}

// The worker of the package's family, reporting to the board's window and run log.
std::unique_ptr<UpgradeWorker> BoardRun::MakeWorker(const UpgradeSettings& settings,
                                                    CSocketManager& tcpLink) {
    std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(settings, &tcpLink);
    if (!worker) {
        return worker;
    }
    worker->SetRunLog(&log_);
    // The operator has to act now: say so on the face's own channel.
    worker->SetStepObserver([this](RunStep step) {
        if (step == RunStep::kPowerCycle) {
            listener_.Notice({BoardNotice::Kind::kPowerCycle, "", ""});
        } else if (step == RunStep::kBootPrompt) {
            listener_.Notice({BoardNotice::Kind::kResetRequest, "", ""});
        }
    });
    if (job_.verbose) {
        worker->SetLogEcho([this](const Said& text) {
            window_.AppendShownLine({FormatLogStamp(std::chrono::system_clock::now()), true, text});
        });
    }
    return worker;
}

RunOutcome BoardRun::RunWorker(UpgradeWorker& worker) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        worker_ = &worker;
        if (stopAsked_) {
            worker_->RequestStop();
        }
    }
    const RunOutcome outcome = WaitForWorker(worker);
    // The worker has ended: nothing reports to the window or writes to the log any more.
    std::lock_guard<std::mutex> lock(mutex_);
    worker_ = nullptr;
    return outcome;
}

}  // namespace qxv
