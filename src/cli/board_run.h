#pragma once
// One board's whole upgrade run as the command line does it: its run log's first line,
// the package's validation, the configuration block, the worker of the package's family
// with its engine, the tool's explanation of a serial failure and the log's last line.
// A run on its own and each board of a production-line run go through it alike.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "cli/upgrade_target.h"
#include "engines/run_outcome.h"
#include "package/product.h"

namespace qxv {
class ReportTarget;
class RunLog;
class UpgradeWorker;
}  // namespace qxv

namespace qxv::cli {

// What every board of one command shares.
struct UpgradeJob {
    std::string packagePath;   // absolute where it could be made so
    std::string baud;          // --baud, or empty
    std::string downloadBaud;  // --download-baud, or empty
    bool autoRestart = false;
    bool reboot = false;
    bool verbose = false;  // -v: the lines that go to the run log only are shown too
};

// Where the tool's own words about a board go (standard error), apart from the lines
// its engine shows.
class BoardConsole {
  public:
    virtual ~BoardConsole() = default;
    virtual void Note(const std::string& text) = 0;
    // The worker has ended: nothing reports to the board's target any more.
    virtual void WorkerEnded() {}
};

struct BoardResult {
    int exitCode = 1;  // as the command's own exit code for a run on its own
    bool ran = false;  // the package was accepted and a worker ran
    RunOutcome outcome;
    int64_t bytesTotal = 0;  // what the run's transfers were to carry, once known
    ProductInfo product;     // as validation found it
    std::string logFile;     // the name the run log was created under; empty without one
    std::chrono::system_clock::time_point begin;
    std::chrono::system_clock::time_point end;
};

// What a board shows while it runs, read from any thread.
struct BoardSample {
    bool running = false;  // a worker is running
    RunStep step = RunStep::kNone;
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
};

class BoardRun {
  public:
    // Runs the worker until its run has ended and returns the outcome; the worker's
    // thread has been created, the start command not yet posted.
    using WorkerRunner = std::function<RunOutcome(UpgradeWorker& worker)>;

    // window gets the engine's lines and progress; console the tool's own messages. None
    // is owned; all outlive Run.
    BoardRun(const UpgradeJob& job, const UpgradeTarget& target, RunLog& log, std::string logName,
             ReportTarget& window, BoardConsole& console);

    // Called on the run's thread once the package is accepted, before the worker starts.
    std::function<void(const ProductInfo& product)> onAccepted;
    // A device that is no serial line makes the driver put up the system's text. A run on
    // its own keeps that box back while its worker runs (the diagnosis after the run says
    // it in words). The message-box handler is process-wide: when several boards run,
    // their owner keeps every box back, and the explanation of a port that did not open
    // carries the system's text where the diagnosis found nothing else.
    bool runsAlone = true;

    // The whole run, on the calling thread.
    BoardResult Run(const WorkerRunner& runWorker);
    // Asks the run to stop: a worker that runs or is about to run takes its failure ending.
    // Any thread.
    void RequestStop();
    BoardSample Sample() const;

    const UpgradeTarget& Target() const { return target_; }

  private:
    void ExplainSerialFailure(const RunOutcome& outcome);
    void ExplainFailure(const RunOutcome& outcome, const ProductInfo& product, int32_t defaultBaud);

    const UpgradeJob& job_;
    const UpgradeTarget& target_;
    RunLog& log_;
    std::string logName_;
    ReportTarget& window_;
    BoardConsole& console_;

    mutable std::mutex mutex_;
    UpgradeWorker* worker_ = nullptr;  // while one exists
    bool stopAsked_ = false;
};

// Posts the start command, waits for the run to end, ends the worker's thread and
// returns the outcome; a stop comes through BoardRun::RequestStop.
RunOutcome WaitForWorker(UpgradeWorker& worker);

}  // namespace qxv::cli
