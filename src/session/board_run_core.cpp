#include "session/board_run_core.h"

#include <utility>

#include "engines/run_explanation.h"
#include "engines/upgrade_worker.h"
#include "net/socket_comm.h"

namespace qxv {

namespace {

// The worker wakes the wait when its run ends; the slice only bounds a wait that would
// miss it. Short slices cost a wake-up each for nothing, on every board of a station.
constexpr int kWaitSliceMs = 1000;

}  // namespace

BoardRunCore::BoardRunCore(RunLog& log, CSocketManager& tcpLink) : log_(log), tcpLink_(tcpLink) {}

BoardRunCore::~BoardRunCore() {
    if (worker_ && !joined_) {
        worker_->PostQuit();
        worker_->Join();
    }
}

bool BoardRunCore::Make(const UpgradeSettings& settings, StepObserver step, LogEcho echo) {
    std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(settings, &tcpLink_);
    if (!worker) {
        return false;
    }
    worker->SetRunLog(&log_);
    if (step) {
        worker->SetStepObserver(std::move(step));
    }
    if (echo) {
        worker->SetLogEcho(std::move(echo));
    }
    if (!worker->CreateThread()) {
        return false;
    }
    settings_ = settings;
    std::lock_guard<std::mutex> lock(mutex_);
    worker_ = std::move(worker);
    if (stopAsked_) {
        worker_->RequestStop();
    }
    return true;
}

void BoardRunCore::Begin() {
    worker_->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart, 0);
}

RunOutcome BoardRunCore::Finish() {
    while (!worker_->WaitRunFinished(kWaitSliceMs)) {
    }
    // The serial paths end their thread themselves; the TCP path leaves it idle.
    worker_->PostQuit();
    Join();
    return worker_->Outcome();
}

void BoardRunCore::RequestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopAsked_ = true;
    if (worker_ && !joined_) {
        worker_->RequestStop();
    }
}

BoardSample BoardRunCore::Sample() const {
    std::lock_guard<std::mutex> lock(mutex_);
    BoardSample sample;
    if (worker_ && !joined_) {
        const RunMeter& meter = worker_->Meter();
        sample.running = true;
        sample.step = meter.step.load();
        sample.bytesDone = meter.BytesDone();
        sample.bytesTotal = meter.bytesTotal.load();
    }
    return sample;
}

bool BoardRunCore::RunFinished() const {
    return worker_ && worker_->RunFinished();
}

bool BoardRunCore::ThreadFinished() const {
    return !worker_ || worker_->IsFinished();
}

void BoardRunCore::PostQuit() {
    if (worker_) {
        worker_->PostQuit();
    }
}

void BoardRunCore::Join() {
    if (!worker_ || joined_) {
        return;
    }
    worker_->Join();
    // Nothing reports to the window or writes to the log any more.
    std::lock_guard<std::mutex> lock(mutex_);
    joined_ = true;
}

RunOutcome BoardRunCore::Outcome() const {
    return worker_ ? worker_->Outcome() : RunOutcome{};
}

Said BoardRunCore::Explanation(const RunOutcome& outcome, int32_t defaultBaud) const {
    return ExplainRunInBoth(outcome, ExplanationContextOf(Settings(), defaultBaud));
}

}  // namespace qxv
