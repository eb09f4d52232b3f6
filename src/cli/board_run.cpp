#include "cli/board_run.h"

#include <memory>
#include <string>

#include "cli/cli_command.h"
#include "cli/port_check.h"
#include "core/app_info.h"
#include "core/message_box.h"
#include "core/report_target.h"
#include "core/run_log.h"
#include "core/text.h"
#include "core/upgrade_settings.h"
#include "engines/config_summary.h"
#include "engines/run_explanation.h"
#include "engines/upgrade_worker.h"
#include "net/socket_comm.h"
#include "package/validate.h"

namespace qxv::cli {

namespace {

constexpr int kWaitSliceMs = 50;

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
                   std::string logName, ReportTarget& window, BoardConsole& console)
    : job_(job),
      target_(target),
      log_(log),
      logName_(std::move(logName)),
      window_(window),
      console_(console) {}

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

// What the engine's lines cannot say: why the serial device did not open, or that it
// went away under the run. Said on standard error; the first also goes to the run log.
void BoardRun::ExplainSerialFailure(const RunOutcome& outcome) {
    const std::string& port = target_.port;
    if (outcome.failedStep == RunStep::kOpenPort) {
        // The diagnosis looks up users and groups through calls that are not safe on
        // several threads at once: boards that fail together are explained in turn.
        static std::mutex diagnosing;
        std::lock_guard<std::mutex> lock(diagnosing);
        // The engine's line names the port only; say why it did not open and what to do.
        std::string why = DiagnoseSerialDevice(port).text;
        if (why.empty()) {
            why = SerialDeviceBusyHint(port);
            if (!runsAlone && !outcome.portSystemText.empty()) {
                why += " (the system said: " + outcome.portSystemText + ")";
            }
        }
        console_.Note("qx-vantorix-cli: " + why);
        log_.WriteLine(why);
    } else if (outcome.failedStep == RunStep::kLinkLost) {
        console_.Note(
            Format("qx-vantorix-cli: the serial device %s disappeared during the upgrade (an "
                   "unplugged adapter or a powered-off board); check the connection and the "
                   "power, then run the upgrade again",
                   EscapeUnprintable(port).c_str()));
    }
}

// Why the run failed, from its outcome, after the engine's own lines.
void BoardRun::ExplainFailure(const RunOutcome& outcome, const ProductInfo& product,
                              int32_t defaultBaud) {
    RunExplanationContext context;
    context.tcp = target_.tcp;
    context.target = target_.tcp ? target_.host + ":" + target_.tcpPort : target_.port;
    context.autoRestart = job_.autoRestart;
    context.baud = product.commBaud;
    context.userBaud = product.userBaud;
    context.defaultBaud = defaultBaud;
    const std::string why = ExplainRunFailure(outcome, context);
    if (!why.empty()) {
        console_.Note("qx-vantorix-cli: " + EscapeUnprintable(why));
    }
}

BoardResult BoardRun::Run(const WorkerRunner& runWorker) {
    BoardResult result;
    result.begin = std::chrono::system_clock::now();
    UpgradeSettings settings;
    if (target_.tcp) {
        settings.linkType = kLinkTcp;
        settings.receiverIp = target_.host;
        settings.receiverPort = target_.tcpPort;
    } else {
        settings.linkType = kLinkCom;
        settings.comPort = target_.port;
        settings.receiverPort = kDefaultReceiverPort;
    }
    settings.autoRestart = job_.autoRestart;
    settings.rebootAfterUpgrade = job_.reboot;
    settings.packagePath = job_.packagePath;

    if (!log_.Open(logName_, true)) {
        console_.Note(
            Format("qx-vantorix-cli: cannot create the run log %s (%s); going on without it",
                   logName_.c_str(), log_.LastError().c_str()));
    } else {
        result.logFile = log_.FileName();
    }
    log_.WriteLine(kLogStartLine);
    const auto finish = [this, &result](int code) {
        log_.WriteLine(kLogEndLine);
        log_.Close();
        result.exitCode = code;
        result.end = std::chrono::system_clock::now();
        return result;
    };

    ProductInfo& product = result.product;
    std::string openError;
    const int32_t validation =
        ValidatePackage(settings.packagePath, product, nullptr, &openError, &log_);
    if (validation == kPackageCannotOpen) {
        console_.Note(Format("qx-vantorix-cli: cannot open package '%s': %s",
                             settings.packagePath.c_str(), openError.c_str()));
        return finish(kExitUsage);
    }
    if (validation < 0) {
        // A run on its own: the validation has already put its message on standard error.
        if (!runsAlone) {
            console_.Note(Format("qx-vantorix-cli: package '%s' was refused (the run log says why)",
                                 settings.packagePath.c_str()));
        }
        return finish(kExitUsage);
    }
    if (settings.linkType == kLinkTcp && product.family != kFamilySlave) {
        // As the wizard refuses it: only the slave family has the TCP upgrade service.
        console_.Note("qx-vantorix-cli upgrade: " +
                      Format(kTcpRefusedFormat, EscapeUnprintable(product.productName).c_str()));
        log_.WriteLine(Format(kTcpRefusedFormat, product.productName.c_str()));
        return finish(kExitUsage);
    }
    const int32_t defaultBaud = product.commBaud;
    if (!job_.baud.empty()) {
        product.commBaud = std::stoi(job_.baud);
        product.userBaud = true;
    }
    if (!job_.downloadBaud.empty()) {
        product.downloadBaud = std::stoi(job_.downloadBaud);
    }
    settings.product = &product;
    WriteConfigurationLog(BuildConfigurationSummary(settings, product), &log_);
    if (onAccepted) {
        onAccepted(product);
    }

    settings.window = &window_;
    CSocketManager tcpLink;
    std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(settings, &tcpLink);
    if (worker) {
        worker->SetRunLog(&log_);
        // The operator has to act now: say so on the tool's own channel.
        worker->SetStepObserver([this](RunStep step) {
            if (step == RunStep::kPowerCycle) {
                console_.Note("qx-vantorix-cli: " + PowerCycleNotice(kPowerCycleWaitSeconds));
            }
        });
        if (job_.verbose) {
            worker->SetLogEcho([this](const std::string& text) {
                window_.AppendInfoLine(FormatLogStamp(std::chrono::system_clock::now()) + " .. " +
                                       text + "\r\n");
            });
        }
    }
    if (!worker || !worker->CreateThread()) {
        console_.Note("qx-vantorix-cli: cannot start the upgrade worker");
        return finish(kExitFailed);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        worker_ = worker.get();
        if (stopAsked_) {
            worker_->RequestStop();
        }
    }
    // A device that is no serial line makes the driver put up the system's text (such as
    // "Inappropriate ioctl for device"); the diagnosis after the run says it in words.
    const bool notSerial =
        runsAlone && settings.linkType == kLinkCom &&
        DiagnoseSerialDevice(settings.comPort).problem == DeviceProblem::kNotSerial;
    MessageBoxHandler previousBoxes;
    if (notSerial) {
        previousBoxes = SetMessageBoxHandler([](const MessageBoxRequest&) {});
    }
    const RunOutcome outcome = runWorker(*worker);
    // The worker has ended: nothing reports to the window or writes to the log any more.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        worker_ = nullptr;
    }
    result.bytesTotal = worker->Meter().bytesTotal.load();
    worker.reset();
    console_.WorkerEnded();
    if (notSerial) {
        SetMessageBoxHandler(previousBoxes);
    }
    result.ran = true;
    result.outcome = outcome;
    if (settings.linkType == kLinkCom) {
        ExplainSerialFailure(outcome);
    }
    ExplainFailure(outcome, product, defaultBaud);
    return finish(outcome.verdict == RunVerdict::kSucceeded ? kExitOk : kExitFailed);
}

}  // namespace qxv::cli
