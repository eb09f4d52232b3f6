#pragma once
// A station driven from a window: Start runs every board on a thread of its own, Stop
// stops them all through their failure endings, and the boards that did not succeed can
// be run again. Every round gives each board a tagged run log in the log folder and a
// record row in the record file beside the logs, all the round's logs made before any
// board runs. No call waits for a board, except the destructor and WaitEnded.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/board_run.h"
#include "session/record_keeper.h"
#include "session/station.h"
#include "session/station_table.h"
#include "session/upgrade_target.h"

namespace qxv {

struct StationControlOptions {
    int jobs = 0;                       // as StationOptions::jobs
    std::string logDir;                 // empty: the current directory
    std::string recordPath;             // empty: a CSV named for the start, in the log folder
    std::string packageSha256;          // for the record
    std::string toolVersion;            // for the record
    std::vector<std::string> adapters;  // per target; empty: asked of the system
    BoardRunnerFactory makeRunner;      // empty: a BoardRun of the job
    // Continuous mode (see StationOptions): a round runs until stopped, each slot taking
    // its next board after every verdict.
    bool continuous = false;
    std::function<std::unique_ptr<PortPresence>()> makePresence;  // empty: the system's
    SlotWaiterOptions waiterOptions;
};

// What the system knows of the adapter behind each target ("FTDI FT232R USB UART",
// "TCP"), in order.
std::vector<std::string> AdapterDescriptions(const std::vector<UpgradeTarget>& targets);

// Whether continuous mode can take these targets: serial ports only (a receiver on the
// network shows no next board).
bool ContinuousServes(const std::vector<UpgradeTarget>& targets);

// The record file's name for a station started at start: "QX_Vantorix_RecordYYYYMMDDhhmmss.csv".
std::string StationRecordName(std::chrono::system_clock::time_point start);

class StationControl {
  public:
    StationControl(UpgradeJob job, std::vector<UpgradeTarget> targets,
                   StationControlOptions options);
    ~StationControl();  // stops a running round and waits for it
    StationControl(const StationControl&) = delete;
    StationControl& operator=(const StationControl&) = delete;

    StationTable& Table() { return *table_; }
    const std::vector<UpgradeTarget>& Targets() const { return targets_; }
    const std::string& RecordPath() const { return recordPath_; }

    // Whether a round runs (until its every board has ended and been recorded).
    bool Running() const { return running_.load(); }
    // Start: every board. False while a round runs.
    bool StartAll();
    // The boards that failed, were stopped or did not run, again. False while a round runs
    // or when there are none.
    bool RunFailedAgain();
    // Asks every running board to stop; boards not started yet are not started.
    void StopAll();
    // Waits until the round has ended (after StopAll: until every board took its ending).
    void WaitEnded();
    // Continuous mode: the waiting slots look at their ports now (a port monitor's
    // change). Any thread.
    void NudgeWaits();
    // Continuous mode for the rounds started from now on.
    void SetContinuous(bool continuous) { options_.continuous = continuous; }
    bool Continuous() const { return options_.continuous; }
    // Some row could not be written to the record file.
    bool RecordFailed() const { return recordFailed_.load(); }
    // Why the last Start or run-again was refused (a run log that cannot be created), in
    // the display language; empty when it was not.
    const std::string& LastRefusal() const { return lastRefusal_; }

  private:
    bool StartRound(std::vector<size_t> rows);

    UpgradeJob job_;
    std::vector<UpgradeTarget> targets_;
    StationControlOptions options_;
    std::string recordPath_;
    std::unique_ptr<StationTable> table_;
    std::vector<UpgradeTarget> roundTargets_;
    std::unique_ptr<Station> round_;
    std::mutex roundMutex_;  // round_ against NudgeWaits from another thread
    std::unique_ptr<RecordKeeper> records_;
    std::string lastRefusal_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> recordFailed_{false};
};

}  // namespace qxv
