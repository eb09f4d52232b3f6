#pragma once
// One board's whole upgrade run, from its run log's first line to its verdict: the
// package's validation, the configuration block, the worker of the package's family
// with its engine, and the log's last line. What the run has to tell a person besides
// the engine's own lines goes to its listener, which words it as its face does.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/said.h"
#include "core/upgrade_settings.h"
#include "engines/run_outcome.h"
#include "package/package_trust.h"
#include "package/product.h"
#include "session/board_run_core.h"
#include "session/upgrade_target.h"

namespace qxv {

class CSocketManager;
class PackageImage;
class ReportTarget;
class RunLog;
class UpgradeWorker;

// What every board of one command shares.
struct UpgradeJob {
    std::string packagePath;  // absolute where it could be made so
    // The package read once and validated for every board of the command: each board
    // validates and sends this image. Null: each board reads packagePath itself.
    std::shared_ptr<const PackageImage> package;
    std::string baud;          // a communication rate of the operator's, or empty
    std::string downloadBaud;  // a download rate of the operator's, or empty
    bool autoRestart = false;
    bool reboot = false;
    bool verbose = false;  // the lines that go to the run log only are shown too
    TrustSettings trust;   // the keys a package's signature is judged by
};

// Something a board's run has to tell, apart from its engine's lines.
struct BoardNotice {
    enum class Kind {
        kLogNotCreated,     // subject: the run log's name; detail: the system's reason
        kLogIncomplete,     // a write to the run log failed: subject its name, detail why
        kPackageNotOpened,  // subject: the package's path; detail: the system's reason
        kPackageRefused,    // subject: the package's path; detail: the message box's text,
                            // in the display language
        kPackageUntrusted,  // subject: the package's path; detail: why the keys refuse it
        kTcpRefused,        // subject: the product's name: its family has no TCP service
        kLinkRefused,       // subject: the product's name; detail: why the link cannot carry
                            // the package (in the display language)
        kPackageCaution,    // the package is used, but: subject the Chinese text, detail
                            // the English one (see PackageCautions)
        kPowerCycle,        // the operator has to power-cycle the board now
        kResetRequest,      // the operator has to reset the master-family board now
        kWorkerNotStarted,  // no worker thread could be started
    };
    Kind kind;
    std::string subject;
    std::string detail;
};

// Told on the run's own thread.
class BoardRunListener {
  public:
    virtual ~BoardRunListener() = default;
    virtual void Notice(const BoardNotice& notice) { (void)notice; }
    // The package is accepted; the worker starts next.
    virtual void Accepted(const ProductInfo& product, const SignatureCheck& signature) {
        (void)product, (void)signature;
    }
    // The worker has ended: nothing reports to the board's window any more.
    virtual void WorkerEnded() {}
    // The run has ended, before the run log's last line: what the listener writes to log
    // still goes into it. explanation: why the run did not succeed and what to try (see
    // BoardResult); empty for the failures a face explains in its own words (a serial
    // device that did not open or went away), which the listener may fill in.
    virtual void RunEnded(const RunOutcome& outcome, Said& explanation, RunLog& log) {
        (void)outcome, (void)explanation, (void)log;
    }
};

struct BoardResult {
    bool ran = false;      // the package was accepted and a worker ran
    bool refused = false;  // the package could not be read or was refused: nothing ran
    RunOutcome outcome;
    // Why the run did not succeed and what to try: one line in each language (records and
    // events keep the English one), empty after success.
    Said explanation;
    int64_t bytesTotal = 0;    // what the run's transfers were to carry, once known
    ProductInfo product;       // as validation found it
    SignatureCheck signature;  // the package's signature, once it was accepted as a package
    std::string logFile;       // the name the run log was created under; empty without one
    std::chrono::system_clock::time_point begin;
    std::chrono::system_clock::time_point end;

    bool Succeeded() const { return ran && outcome.verdict == RunVerdict::kSucceeded; }
};

// What runs one board for a station: a BoardRun, or a stand-in in a test.
class BoardRunner {
  public:
    virtual ~BoardRunner() = default;
    // The whole run, on the calling thread.
    virtual BoardResult Run() = 0;
    // Asks the run to stop: a worker that runs or is about to run takes its failure ending.
    // Any thread.
    virtual void RequestStop() = 0;
    virtual BoardSample Sample() const = 0;
};

class BoardRun final : public BoardRunner {
  public:
    // window gets the engine's lines and progress; listener what the run has to tell.
    // None is owned; all outlive Run.
    BoardRun(const UpgradeJob& job, const UpgradeTarget& target, RunLog& log, std::string logName,
             ReportTarget& window, BoardRunListener& listener);

    BoardResult Run() override;
    void RequestStop() override;
    BoardSample Sample() const override;

  private:
    bool Validate(BoardResult& result, std::shared_ptr<const PackageImage>* package);
    bool RunWorker(const UpgradeSettings& settings, int32_t defaultBaud, BoardResult& result);
    bool MakeWorker(BoardRunCore& core, const UpgradeSettings& settings);

    const UpgradeJob& job_;
    const UpgradeTarget& target_;
    RunLog& log_;
    std::string logName_;
    ReportTarget& window_;
    BoardRunListener& listener_;

    mutable std::mutex mutex_;
    BoardRunCore* core_ = nullptr;  // while the run has one
    bool stopAsked_ = false;
};

}  // namespace qxv
