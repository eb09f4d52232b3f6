#include "session/window_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engines/master_engine.h"
#include "engines/slave_engine.h"
#include "engines/upgrade_worker.h"
#include "session/window_texts.h"
#include "session/window_view.h"

namespace qxv {

WindowRun::WindowRun() = default;

WindowRun::~WindowRun() {
    BeginClose();
    while (!CloseStep()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool WindowRun::Start(const UpgradeSettings& settings) {
    std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(settings, &socketClient_);
    if (!worker || !worker->CreateThread()) {
        return false;
    }
    step_ = static_cast<int>(RunStep::kNone);
    worker->SetStepObserver([this](RunStep step) {
        stepSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
        step_ = static_cast<int>(step);
    });
    RetireCurrentWorker();
    worker_ = std::move(worker);
    master_ = dynamic_cast<CQX_Config_Thread_Zephra_As_Master*>(worker_.get());
    slave_ = dynamic_cast<CQX_Config_Thread_Zephra_As_Slave*>(worker_.get());
    worker_->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart, 0);
    ++runsStarted_;
    verdictTaken_ = false;
    return true;
}

std::string WindowRun::RunOpeningLine() const {
    return runsStarted_ > 1 ? kRunSeparatorLine : "";
}

std::optional<WindowVerdict> WindowRun::TakeVerdict() {
    if (!AwaitsVerdict() || !worker_->RunFinished()) {
        return std::nullopt;
    }
    verdictTaken_ = true;
    return VerdictForRun(worker_->Outcome(), worker_->Settings());
}

bool WindowRun::EditSettings(UpgradeSettings& settings) {
    if (!editor_) {
        return false;
    }
    std::optional<UpgradeSettings> edited = editor_();
    if (!edited) {
        return false;
    }
    ReportTarget* window = settings.window;
    settings = *edited;
    settings.window = window;
    return true;
}

void WindowRun::Exit(Link linkType) {
    if (linkType == Link::kTcp) {
        socketClient_.Disconnect();
    } else if (linkType == Link::kCom && master_ != nullptr) {
        master_->PostQuit();
    }
}

void WindowRun::RetireCurrentWorker() {
    if (worker_) {
        worker_->PostQuit();
        retired_.push_back(std::move(worker_));
    }
    master_ = nullptr;
    slave_ = nullptr;
    // Workers that have ended can go; the others are collected on a later Start or at close.
    std::erase_if(retired_, [](const std::unique_ptr<UpgradeWorker>& w) {
        if (!w->IsFinished()) {
            return false;
        }
        w->Join();
        return true;
    });
}

bool WindowRun::RunInProgress() const {
    return worker_ != nullptr && !worker_->RunFinished() && !worker_->IsFinished();
}

std::string WindowRun::WaitStatus(std::chrono::steady_clock::time_point now) const {
    if (!RunInProgress()) {
        return {};
    }
    const auto step = static_cast<RunStep>(step_.load());
    const std::chrono::steady_clock::time_point since{
        std::chrono::steady_clock::duration(stepSince_.load())};
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
    return WaitStatusText(step, elapsed);
}

bool WindowRun::HasLiveWorker() const {
    return worker_ && !worker_->IsFinished();
}

bool WindowRun::AllWorkersFinished() const {
    if (worker_ && !worker_->IsFinished()) {
        return false;
    }
    return std::all_of(retired_.begin(), retired_.end(),
                       [](const auto& w) { return w->IsFinished(); });
}

void WindowRun::BeginClose() {
    quitPosted_ = false;
    if (worker_ && !worker_->IsFinished() && !worker_->RunFinished()) {
        worker_->RequestStop();
        socketClient_.Disconnect();
    }
}

bool WindowRun::CloseStep() {
    // The run ends through its own ending before the thread is told to quit; a worker
    // left idle after a run only needs the quit.
    if (!quitPosted_) {
        if (worker_ && !worker_->IsFinished() && !worker_->RunFinished()) {
            return false;
        }
        if (worker_) {
            worker_->PostQuit();
        }
        quitPosted_ = true;
    }
    if (!AllWorkersFinished()) {
        return false;
    }
    JoinAll();
    return true;
}

void WindowRun::JoinAll() {
    if (worker_) {
        worker_->Join();
    }
    for (auto& w : retired_) {
        w->Join();
    }
    worker_.reset();
    retired_.clear();
    master_ = nullptr;
    slave_ = nullptr;
}

}  // namespace qxv
