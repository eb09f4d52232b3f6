/*
 * Runs one board upgrade after another for a window and keeps each worker alive until its thread
 * can be joined. Start replaces the current run and moves the earlier one to a retired list;
 * TakeVerdict hands out the result once and writes the record row. The worker's thread shares its
 * progress through two atomics, which WaitStatus reads. Closing needs BeginClose first and then
 * CloseStep until it returns true, with reports still being served in between.
 */
#include "session/window_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/file_path.h"
#include "core/run_log.h"
#include "engines/master_engine.h"
#include "engines/slave_engine.h"
#include "session/board_record.h"
#include "session/upgrade_target.h"
#include "session/verdict_words.h"
#include "session/window_texts.h"
#include "session/window_view.h"

namespace qxv {

WindowRun::WindowRun() = default;

WindowRun::~WindowRun() {
    // This also holds after a completed close: with no run left, the first CloseStep returns true
    // at once.
    BeginClose();
    while (!CloseStep()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool WindowRun::Start(const UpgradeSettings& settings) {
    // The new run is made in a local variable, so a failed Make leaves the current run, its
    // verdict and its worker pointers as they were.
    auto run = std::make_unique<BoardRunCore>(RunLog::Instance(), socketClient_);
    const auto observeStep = [this](RunStep step) {
        // The time is stored before the step, and WaitStatus loads them in the opposite order, so
        // a newly seen step is not paired with the previous step's start time.
        stepSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
        step_ = static_cast<int>(step);
    };
    if (!run->Make(settings, observeStep, {})) {
        return false;
    }
    step_ = static_cast<int>(RunStep::kNone);
    RetireCurrentRun();
    run_ = std::move(run);
    // Each cast gives null when the worker is not of that class, which is how later code tells the
    // families apart.
    master_ = dynamic_cast<CQX_Config_Thread_Zephra_As_Master*>(run_->Worker());
    slave_ = dynamic_cast<CQX_Config_Thread_Zephra_As_Slave*>(run_->Worker());
    runBegin_ = std::chrono::system_clock::now();
    run_->Begin();
    ++runsStarted_;
    verdictTaken_ = false;
    runRecorded_ = false;
    return true;
}

void WindowRun::RecordEndedRun() {
    if (!record_ || !run_ || runRecorded_ || !run_->RunFinished()) {
        return;
    }
    // Set before the row is written, so TakeVerdict and CloseStep together produce one row at
    // most, and a failed append is not tried again.
    runRecorded_ = true;
    const UpgradeSettings& settings = run_->Settings();
    const RunOutcome outcome = run_->Outcome();
    BoardRecord row;
    row.start = runBegin_;
    row.end = std::chrono::system_clock::now();
    // The target named as the command line names it.
    std::vector<UpgradeTarget> targets;
    std::string problem;
    const bool tcp = settings.linkType == Link::kTcp;
    // Building a target from the single port or address gives the row the command line's label. If
    // the target is refused, the row's target stays empty.
    if (MakeUpgradeTargets(tcp ? std::vector<std::string>{} : std::vector{settings.comPort},
                           tcp ? std::vector{settings.receiverIp + ":" + settings.receiverPort}
                               : std::vector<std::string>{},
                           &targets, &problem) &&
        !targets.empty()) {
        row.target = targets.front().label;
    }
    row.package = PathToUtf8(PathFromUtf8(settings.packagePath).filename());
    row.packageSha256 = record_->packageSha256;
    if (settings.product != nullptr) {
        row.product = settings.product->productName;
        row.family = FamilyName(*settings.product);
    }
    row.toolVersion = record_->toolVersion;
    row.durationSeconds = std::chrono::duration<double>(row.end - row.start).count();
    row.bytesSent = outcome.bytesSent;
    row.blocksResent = outcome.blocksResent;
    row.timeouts = outcome.answerTimeouts;
    row.verdict = VerdictName(outcome.verdict);
    row.failingLine = outcome.failingLine;
    row.runLog = RunLog::Instance().FileName();
    row.signature = record_->signature;
    const int32_t defaultBaud = settings.product != nullptr ? settings.product->commBaud : 0;
    row.explanation = run_->Explanation(outcome, defaultBaud).english;
    std::string error;
    if (!RecordFile(record_->path).Append(row, &error)) {
        recordFailed_ = true;
    }
}

std::string WindowRun::RunOpeningLine() const {
    return runsStarted_ > 1 ? kRunSeparatorLine : "";
}

std::optional<WindowVerdict> WindowRun::TakeVerdict() {
    if (!AwaitsVerdict() || !run_->RunFinished()) {
        return std::nullopt;
    }
    // Reached only once the run has finished; an earlier call returns nothing and leaves the
    // verdict to be asked for again.
    verdictTaken_ = true;
    RecordEndedRun();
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
    // The editor's result replaces the whole structure, so the pointer to the reporting window is
    // saved and put back.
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
        // The run is kept rather than destroyed because its thread may still be working. The raw
        // worker pointers are cleared since they belong to the run being retired.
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
    // A thread that has ended counts as no run in progress even if the run never reported its
    // finish; otherwise CloseStep could wait for it forever.
    return run_ != nullptr && !run_->RunFinished() && !run_->ThreadFinished();
}

std::string WindowRun::WaitStatus(std::chrono::steady_clock::time_point now) const {
    if (!RunInProgress()) {
        return {};
    }
    const auto step = static_cast<RunStep>(step_.load());
    const std::chrono::steady_clock::time_point since{
        std::chrono::steady_clock::duration(stepSince_.load())};
    // The cast drops fractions, so 3.9 seconds counts as 3.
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
    // Cleared so that a window closed once, shown again and used for another run can go through
    // the close again.
    quitPosted_ = false;
    if (RunInProgress()) {
        run_->RequestStop();
        socketClient_.Disconnect();
    }
}

// Each call returns without waiting for a run to end. The quit is posted once, on the first call
// that finds no run in progress; later calls only check whether the current and retired threads
// have ended, and the joins follow when all have.
bool WindowRun::CloseStep() {
    // The run ends through its own ending before the thread is told to quit; a worker
    // left idle after a run only needs the quit.
    if (!quitPosted_) {
        if (RunInProgress()) {
            return false;
        }
        if (run_) {
            RecordEndedRun();  // a run stopped by the close has its row too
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
    // The runs are destroyed only after their threads are joined, and the worker pointers are
    // cleared with them so none is left dangling.
    run_.reset();
    retired_.clear();
    master_ = nullptr;
    slave_ = nullptr;
}

}  // namespace qxv
