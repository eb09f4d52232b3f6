#pragma once
// The upgrade worker frame: a worker thread that runs one engine on the start command,
// reports every step to a ReportTarget (the main window, the terminal, a test) and to
// its run log, and does the ending that every engine shares.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/said.h"
#include "core/upgrade_settings.h"
#include "engines/run_meter.h"
#include "engines/run_outcome.h"
#include "engines/worker_thread.h"

namespace qxv {

class RunLog;

// Thread message that drives a worker; wParam holds the command.
inline constexpr unsigned WM_CONFIG_CMD = 32779;  // WM_APP + 11
inline constexpr uintptr_t kConfigCmdStart = 0;   // run the engine once
inline constexpr uintptr_t kConfigCmdStop = 5;    // enable Start, release the driver, quit

class UpgradeWorker : public WorkerThread {
  public:
    // Copies settings into the worker's own record; returns 0.
    int CopySettings(const UpgradeSettings& settings);
    const UpgradeSettings& Settings() const { return settings; }
    // The run log this worker writes; the process-wide one unless set before the thread
    // is created. Not owned.
    void SetRunLog(RunLog* runLog) { runLog_ = runLog; }
    // Told on the worker thread of every step the run enters (such as kPowerCycle, when
    // the operator has to act now); set before the thread is created.
    using StepObserver = std::function<void(RunStep step)>;
    void SetStepObserver(StepObserver observer) { stepObserver_ = std::move(observer); }
    // Told on the worker thread of every line that goes to the run log only; set before
    // the thread is created.
    using LogEcho = std::function<void(const Said& text)>;
    void SetLogEcho(LogEcho echo) { logEcho_ = std::move(echo); }

    // Asks a running engine to end: every wait notices within one poll, a transfer in
    // progress is cancelled with three CAN, the run takes its failure ending.
    virtual void RequestStop();
    bool StopRequested() const { return stop_.load(); }

    // True once the run has ended: its ending is done (a path that ends its thread has
    // posted the stop command before), or the thread has ended. An owner that waits
    // for a run uses this, then PostQuit and Join (which also waits for the clean-up
    // of the stop command).
    bool RunFinished() const { return runFinished_.load(); }
    // Waits up to timeoutMs for RunFinished(); returns it.
    bool WaitRunFinished(int timeoutMs);
    // True once the run has ended with its success ending.
    bool Succeeded() const;
    // How the run ended; complete once RunFinished() is true.
    RunOutcome Outcome() const;
    // The run's step and transfer figures as they stand; any thread.
    const RunMeter& Meter() const { return meter_; }

    // Reporting, called on the worker thread; each returns when the target handled it.
    // The run log gets the Chinese text, the window the display language's; a plain
    // string is the same text in every language.
    void ShowLine(const Said& text);  // stamp + " => " + text + CR LF, window only
    void LogLine(const Said& text);   // the run log only
    void ShowAndLog(const Said& text);
    // The same, written to the run log before it is shown.
    void LogAndShow(const Said& text);
    void ShowLine(const std::string& text) { ShowLine(Said::Plain(text)); }
    void LogLine(const std::string& text) { LogLine(Said::Plain(text)); }
    void ShowAndLog(const std::string& text) { ShowAndLog(Said::Plain(text)); }
    void LogAndShow(const std::string& text) { LogAndShow(Said::Plain(text)); }
    // The range 0..max, a true range also for a large package.
    void SetProgressRange(int32_t max);
    void SetProgressPos(int32_t pos);
    // Shown at once: a face whose bar repaints before it stores a colour sends it twice.
    void SetBarColour(uint32_t colour);
    void EnableStart(bool enable);

    // The engine's whole run, on the worker thread; true for success. It reports its own
    // success or failure lines; the frame then does the ending.
    virtual bool RunUpgrade() = 0;

  protected:
    bool InitInstance() override;
    int ExitInstance() override;
    // WM_CONFIG_CMD: start runs the engine once per worker and ends the run; stop
    // enables Start, releases what the run holds and ends the thread.
    void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) final;
    // The stop command's share of the clean-up: the driver (and the slave's timer).
    virtual void ReleaseRunResources() = 0;
    // Whether the run ends by posting the stop command to its own thread (the serial
    // paths) or leaves the thread idle (the TCP path).
    virtual bool EndsWithStopCommand() const { return true; }

    // Notes the step that failed and returns false, so a step can end with
    // `return Fail(RunStep::kBootPrompt);`. The first failure noted counts.
    bool Fail(RunStep step);
    // Notes why the serial device did not open.
    void NotePortError(int32_t code, const std::string& systemText);
    // Notes the budget of a wait that ran out (before its Fail).
    void NoteWaitBudget(int32_t budgetMs);
    // Notes the names of a failed product check.
    void NoteProducts(const std::string& package, const std::string& board);
    // Notes why the connection to the receiver was not made.
    void NoteConnectFailure(ConnectFailure failure);
    // Notes how the package's stream to the receiver failed.
    void NoteStreamFailure(StreamFailure failure);
    // Notes what the stream delivered: the bytes handed to the connection and those the
    // receiver acknowledged (-1: the system does not tell); the outcome's bytesSent.
    void NoteStreamDelivery(int64_t handed, int64_t acknowledged);
    // Notes a command word that the board's link did not take.
    void NoteUnwrittenCommand(const std::string& command);
    // Notes that the system refused a file, device or socket for too many open files.
    void NoteTooManyOpenFiles();
    // Notes the step the run enters, for whoever watches it.
    void EnterStep(RunStep step);
    RunMeter& MutableMeter() { return meter_; }
    // Counts the time from its construction to its end as transfer time.
    class TransferTiming {
      public:
        explicit TransferTiming(UpgradeWorker& worker);
        ~TransferTiming();
        TransferTiming(const TransferTiming&) = delete;
        TransferTiming& operator=(const TransferTiming&) = delete;

      private:
        UpgradeWorker& worker_;
        std::chrono::steady_clock::time_point begin_;
    };
    const std::atomic<bool>& StopFlag() const { return stop_; }

    UpgradeSettings settings;
    RunLog* log = nullptr;

  private:
    // The stop command when the path ends its thread, then the run marked ended: a quit
    // that an owner posts on seeing the end always queues behind the stop command.
    void EndRun(bool succeeded);
    void SetRunFinished();

    void WriteLog(const Said& text);

    RunLog* runLog_ = nullptr;
    StepObserver stepObserver_;
    LogEcho logEcho_;
    bool started = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> runFinished_{false};
    mutable std::mutex outcomeMutex_;
    std::condition_variable finishWake_;
    RunOutcome outcome_;
    int64_t streamDelivered_ = -1;  // what NoteStreamDelivery made the bytes sent
    std::string lastLine_;          // the last line reported, for the outcome's failing line
    std::string lastLineEnglish_;
    RunMeter meter_;
    std::chrono::steady_clock::time_point runBegin_;
    std::atomic<int64_t> transferUs_{0};
};

}  // namespace qxv
