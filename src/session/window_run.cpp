#include "session/window_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/run_log.h"
#include "engines/master_engine.h"
#include "engines/slave_engine.h"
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
    auto run = std::make_unique<BoardRunCore>(RunLog::Instance(), socketClient_);
    const auto observeStep = [this](RunStep step) {
        stepSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
        step_ = static_cast<int>(step);
    };
    if (!run->Make(settings, observeStep, {})) {
        return false;
    }
    step_ = static_cast<int>(RunStep::kNone);
    RetireCurrentRun();
    run_ = std::move(run);
    master_ = dynamic_cast<CQX_Config_Thread_Zephra_As_Master*>(run_->Worker());
    slave_ = dynamic_cast<CQX_Config_Thread_Zephra_As_Slave*>(run_->Worker());
    run_->Begin();
    ++runsStarted_;
    verdictTaken_ = false;
    return true;
}

std::string WindowRun::RunOpeningLine() const {
    return runsStarted_ > 1 ? kRunSeparatorLine : "";
}

std::optional<WindowVerdict> WindowRun::TakeVerdict() {
    if (!AwaitsVerdict() || !run_->RunFinished()) {
        return std::nullopt;
    }
    verdictTaken_ = true;
    return VerdictForRun(run_->Outcome(), run_->Settings());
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

void WindowRun::RetireCurrentRun() {
    if (run_) {
        run_->PostQuit();
        retired_.push_back(std::move(run_));
    }
    master_ = nullptr;
    slave_ = nullptr;
    // Workers that have ended can go; the others are collected on a later Start or at close.
    std::erase_if(retired_, [](const std::unique_ptr<BoardRunCore>& r) {
        if (!r->ThreadFinished()) {
            return false;
        }
        r->Join();
        return true;
    });
}

bool WindowRun::RunInProgress() const {
    return run_ != nullptr && !run_->RunFinished() && !run_->ThreadFinished();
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
    return run_ && !run_->ThreadFinished();
}

bool WindowRun::AllWorkersFinished() const {
    if (run_ && !run_->ThreadFinished()) {
        return false;
    }
    return std::all_of(retired_.begin(), retired_.end(),
                       [](const auto& r) { return r->ThreadFinished(); });
}

void WindowRun::BeginClose() {
    quitPosted_ = false;
    if (RunInProgress()) {
        run_->RequestStop();
        socketClient_.Disconnect();
    }
}

bool WindowRun::CloseStep() {
    // The run ends through its own ending before the thread is told to quit; a worker
    // left idle after a run only needs the quit.
    if (!quitPosted_) {
        if (RunInProgress()) {
            return false;
        }
        if (run_) {
            run_->PostQuit();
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
    if (run_) {
        run_->Join();
    }
    for (auto& r : retired_) {
        r->Join();
    }
    run_.reset();
    retired_.clear();
    master_ = nullptr;
    slave_ = nullptr;
}

}  // namespace qxv
