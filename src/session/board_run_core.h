#pragma once
// The part of a board's run every face shares: the worker of the settings' (family, link)
// pair made, pointed at the run log it is given, started, waited for or polled, and its
// outcome with the explanation of a run that did not succeed. What frames the run (whose
// run log it is, the package's validation, the configuration block) is its owner's.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/said.h"
#include "core/upgrade_settings.h"
#include "engines/run_outcome.h"

namespace qxv {

class CSocketManager;
class RunLog;
class UpgradeWorker;

// What a board shows while it runs, read from any thread.
struct BoardSample {
    bool running = false;  // a worker is running
    RunStep step = RunStep::kNone;
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
};

class BoardRunCore {
  public:
    using StepObserver = std::function<void(RunStep)>;
    using LogEcho = std::function<void(const Said&)>;

    // The worker writes to log and speaks TCP through tcpLink; both outlive this.
    BoardRunCore(RunLog& log, CSocketManager& tcpLink);
    BoardRunCore(const BoardRunCore&) = delete;
    BoardRunCore& operator=(const BoardRunCore&) = delete;
    ~BoardRunCore();  // a worker still alive is told to quit and joined (blocks)

    // The worker for settings (settings.window is where it reports) with its thread
    // created; false when none could be made or started. step hears each step the run
    // enters, echo each line that goes to the run log only (either may be empty).
    bool Make(const UpgradeSettings& settings, StepObserver step, LogEcho echo);
    // Posts the start command to the made worker.
    void Begin();
    // Waits for the run to end, ends the worker's thread and returns the outcome.
    RunOutcome Finish();

    // Asks the run to stop: a worker that runs or is about to run takes its failure
    // ending. Any thread.
    void RequestStop();
    BoardSample Sample() const;

    bool Made() const { return worker_ != nullptr; }
    bool RunFinished() const;
    // The worker's thread has ended (a serial run's does, a TCP run's stays idle).
    bool ThreadFinished() const;
    void PostQuit();
    void Join();
    // How the run ended; complete once RunFinished().
    RunOutcome Outcome() const;
    // Why the run did not succeed and what to try, in both languages; empty after success.
    // defaultBaud: the package's own communication rate.
    Said Explanation(const RunOutcome& outcome, int32_t defaultBaud) const;
    const UpgradeSettings& Settings() const { return settings_; }
    UpgradeWorker* Worker() const { return worker_.get(); }

  private:
    RunLog& log_;
    CSocketManager& tcpLink_;
    UpgradeSettings settings_;  // as the run was made with
    mutable std::mutex mutex_;  // guards stopAsked_ and the worker's taking part in Sample
    bool stopAsked_ = false;
    bool joined_ = false;
    std::unique_ptr<UpgradeWorker> worker_;
};

}  // namespace qxv
