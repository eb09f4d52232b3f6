/*
 * Runs one engine on a posted start command and turns what happens into a RunOutcome. RunUpgrade
 * calls back into the reporting methods, the Note methods and Fail on the worker thread. The
 * outcome is guarded by outcomeMutex_, so other threads can ask for it at any time. EndRun fills
 * in the figures and the verdict, and SetRunFinished then wakes whoever waits. Details of a
 * failure have to be noted before Fail, because several Note methods ignore what comes after the
 * first failed step.
 */
#include "engines/worker_frame.h"

#include <chrono>

#include "core/report_target.h"
#include "core/run_log.h"
#include "serial/serial_driver.h"

namespace qxv {

// Call it before the thread starts: the worker thread reads settings without a lock.
int UpgradeWorker::CopySettings(const UpgradeSettings& source) {
    settings = source;
    return 0;
}

void UpgradeWorker::RequestStop() {
    stop_ = true;
}

// The predicate is checked before sleeping and after each wake, so a run that has already ended
// returns true at once and a spurious wake does not end the wait.
bool UpgradeWorker::WaitRunFinished(int timeoutMs) {
    std::unique_lock<std::mutex> lock(outcomeMutex_);
    return finishWake_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return runFinished_.load(); });
}

bool UpgradeWorker::Succeeded() const {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    return outcome_.verdict == RunVerdict::kSucceeded;
}

RunOutcome UpgradeWorker::Outcome() const {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    return outcome_;
}

// The last line reported becomes the failing line, so a step has to report its message before it
// calls Fail. Later failures, such as those of callers passing the false on, leave the first one
// as it is.
bool UpgradeWorker::Fail(RunStep step) {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    if (outcome_.failedStep == RunStep::kNone) {
        outcome_.failedStep = step;
        outcome_.failingLine = lastLine_;
        outcome_.failingLineEnglish = lastLineEnglish_;
    }
    return false;
}

void UpgradeWorker::NoteWaitBudget(int32_t budgetMs) {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    if (outcome_.failedStep == RunStep::kNone) {
        outcome_.waitBudgetMs = budgetMs;
    }
}

void UpgradeWorker::NoteProducts(const std::string& package, const std::string& board) {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    outcome_.packageProduct = package;
    outcome_.boardProduct = board;
}

void UpgradeWorker::NoteConnectFailure(ConnectFailure failure) {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    outcome_.connectFailure = failure;
}

void UpgradeWorker::NoteStreamFailure(StreamFailure failure) {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    if (outcome_.failedStep == RunStep::kNone) {
        outcome_.streamFailure = failure;
    }
}

// With 1000 bytes handed over and 800 acknowledged, the run counts 800 as sent and confirmed. With
// -1 acknowledged it counts the 1000 handed over, unconfirmed.
void UpgradeWorker::NoteStreamDelivery(int64_t handed, int64_t acknowledged) {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    outcome_.bytesHanded = handed;
    outcome_.bytesConfirmed = acknowledged >= 0;
    streamDelivered_ = acknowledged >= 0 ? acknowledged : handed;
}

void UpgradeWorker::NoteUnwrittenCommand(const std::string& command) {
    std::string word = command;
    // Commands carry their line end: "go\r\n" is kept as "go", so that it can stand inside a
    // message.
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) {
        word.pop_back();
    }
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    if (outcome_.failedStep == RunStep::kNone) {
        outcome_.unwrittenCommand = word;
    }
}

void UpgradeWorker::NoteTooManyOpenFiles() {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    if (outcome_.failedStep == RunStep::kNone) {
        outcome_.tooManyOpenFiles = true;
    }
}

void UpgradeWorker::EnterStep(RunStep step) {
    // The meter changes first, so an observer that reads Meter() already sees the new step.
    meter_.step = step;
    if (stepObserver_) {
        stepObserver_(step);
    }
}

void UpgradeWorker::NotePortError(int32_t code, const std::string& systemText) {
    {
        // The lock covers only the two assignments. Held across ShowMessage, it would block every
        // thread asking for the outcome until the message was handled.
        std::lock_guard<std::mutex> lock(outcomeMutex_);
        outcome_.portError = code;
        outcome_.portSystemText = systemText;
    }
    // A setting the device refused: the operator sees the system's own text.
    if (code == kSerialConfigFailed && settings.window != nullptr) {
        settings.window->ShowMessage({"", systemText, MessageIcon::Information, nullptr});
    }
}

UpgradeWorker::TransferTiming::TransferTiming(UpgradeWorker& worker)
    : worker_(worker), begin_(std::chrono::steady_clock::now()) {}

// Adding in the destructor counts a transfer that is left by an early return too, and several
// transfers in one run add up.
UpgradeWorker::TransferTiming::~TransferTiming() {
    worker_.transferUs_ += std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - begin_)
                               .count();
}

void UpgradeWorker::EndRun(bool succeeded) {
    // Taken first, so the time spent on the ending itself is not part of the run's duration.
    const auto duration = std::chrono::steady_clock::now() - runBegin_;
    if (EndsWithStopCommand()) {
        // Only queued here: this thread is still inside the start command, so the stop is handled
        // after EndRun has returned.
        PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStop);
    }
    {
        std::lock_guard<std::mutex> lock(outcomeMutex_);
        // A negative streamDelivered_ means that no stream delivery was noted; the meter's own
        // count is used then.
        outcome_.bytesSent = streamDelivered_ >= 0 ? streamDelivered_ : meter_.BytesDone();
        outcome_.blocksResent = meter_.xmodem.blocksResent.load();
        outcome_.answerTimeouts = meter_.xmodem.answerTimeouts.load();
        outcome_.duration = std::chrono::duration_cast<std::chrono::microseconds>(duration);
        outcome_.transferTime = std::chrono::microseconds(transferUs_.load());
        // Success is tested first: a stop request that came too late to end the run does not turn
        // it into a stopped one.
        outcome_.verdict = succeeded         ? RunVerdict::kSucceeded
                           : StopRequested() ? RunVerdict::kStopped
                                             : RunVerdict::kFailed;
        // A step may have called Fail and the run still have succeeded; the failed step and its
        // lines must not show in a successful outcome.
        if (succeeded) {
            outcome_.failedStep = RunStep::kNone;
            outcome_.failingLine.clear();
            outcome_.failingLineEnglish.clear();
        }
    }
    SetRunFinished();
}

void UpgradeWorker::SetRunFinished() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake between its check
        // of the flag and its sleep.
        std::lock_guard<std::mutex> lock(outcomeMutex_);
        runFinished_ = true;
    }
    finishWake_.notify_all();
}

bool UpgradeWorker::InitInstance() {
    log = runLog_ != nullptr ? runLog_ : &RunLog::Instance();
    started = false;
    return true;
}

// Also reached when no start command ever came, or when InitInstance failed, so WaitRunFinished
// can return true without a run.
int UpgradeWorker::ExitInstance() {
    started = false;
    // No run can be in progress once the thread leaves its loop.
    SetRunFinished();
    return 0;
}

void UpgradeWorker::OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    (void)lParam;
    if (message != WM_CONFIG_CMD) {
        return;
    }
    if (wParam == kConfigCmdStart) {
        if (!started) {
            // Stays set after the run, so a second start command on this thread is ignored.
            started = true;
            runBegin_ = std::chrono::steady_clock::now();
            EndRun(RunUpgrade());
        }
    } else if (wParam == kConfigCmdStop) {
        EnableStart(true);
        ReleaseRunResources();
        // Quit comes last: the loop ends on it, and the release has to run on this thread before
        // that.
        PostQuit();
    }
}

void UpgradeWorker::ShowLine(const Said& text) {
    // Remembered even without a window, because Fail takes its failing line from here.
    lastLine_ = text.chinese;
    lastLineEnglish_ = text.english;
    if (settings.window == nullptr) {
        return;
    }
    settings.window->AppendShownLine(
        {FormatLogStamp(std::chrono::system_clock::now()), false, text});
}

void UpgradeWorker::LogLine(const Said& text) {
    WriteLog(text);
    // Only LogLine echoes. ShowAndLog and LogAndShow go through WriteLog directly, as their text
    // already reaches the window.
    if (logEcho_) {
        logEcho_(text);
    }
}

void UpgradeWorker::WriteLog(const Said& text) {
    lastLine_ = text.chinese;
    lastLineEnglish_ = text.english;
    // The log is taken when the thread initialises; a run outside a thread uses the
    // one it was given, or the process-wide one.
    RunLog* target = log != nullptr ? log : runLog_ != nullptr ? runLog_ : &RunLog::Instance();
    target->WriteLine(text.chinese);
}

void UpgradeWorker::ShowAndLog(const Said& text) {
    ShowLine(text);
    WriteLog(text);
}

void UpgradeWorker::LogAndShow(const Said& text) {
    WriteLog(text);
    ShowLine(text);
}

void UpgradeWorker::SetProgressRange(int32_t max) {
    if (settings.window == nullptr) {
        return;
    }
    settings.window->SetProgressRange(max);
}

void UpgradeWorker::SetProgressPos(int32_t pos) {
    if (settings.window != nullptr) {
        settings.window->SetProgressPos(pos);
    }
}

void UpgradeWorker::SetBarColour(uint32_t colour) {
    if (settings.window == nullptr) {
        return;
    }
    settings.window->SetBarColour(colour);
}

void UpgradeWorker::EnableStart(bool enable) {
    if (settings.window != nullptr) {
        settings.window->EnableStart(enable);
    }
}

}  // namespace qxv
