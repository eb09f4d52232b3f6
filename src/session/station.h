#pragma once
// A production line: boards upgraded at once, each by its own board run on its own
// thread with its own run log, at most so many at a time, all stopped together on
// request. One board is a station of one. The faces follow it through observers: what
// each board's engine shows, its progress, its start and its end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/message_box.h"
#include "core/report_target.h"
#include "serial/port_monitor.h"
#include "session/board_row.h"
#include "session/board_run.h"
#include "session/slot_waiter.h"
#include "session/upgrade_target.h"

namespace qxv {

// Makes what runs a board: its target, its run log and the log's name, where its engine
// reports and what its run tells.
using BoardRunnerFactory = std::function<std::unique_ptr<BoardRunner>(
    const UpgradeTarget& target, RunLog& log, const std::string& logName, ReportTarget& window,
    BoardRunListener& listener)>;

struct StationOptions {
    bool tagLogNames = false;       // each run log's name carries its board's target
    int jobs = 0;                   // boards at once; 0: every serial board and tcpJobs TCP boards
    int tcpJobs = 8;                // TCP boards at once when jobs is 0
    std::string logDir;             // where the run logs go; empty: the current directory
    BoardRunnerFactory makeRunner;  // empty: a BoardRun of the job
    // Starts the thread a board runs on; empty: std::thread. It may throw
    // std::system_error, as std::thread does when the system has no thread to give.
    std::function<std::thread(std::function<void()>)> startThread;
    // Continuous mode: after a board's verdict its slot (a serial target) waits for the
    // next board on the same port (SlotWaiter) and runs it, each with a run log of its
    // own, until a stop. makePresence: what the waits ask of the system; empty: the
    // system's (SystemPortPresence).
    bool continuous = false;
    std::function<std::unique_ptr<PortPresence>()> makePresence;
    SlotWaiterOptions waiterOptions;
    // What follows devices coming and going, to nudge the waits (SlotWaiter::Nudge);
    // empty: the system's (CreateSystemPortMonitor), where it has one; a factory that
    // gives null: none (the waits still look every slice).
    std::function<std::unique_ptr<PortMonitor>()> makePortMonitor;
};

// One board of a station, as its observers see it.
struct StationBoard {
    size_t index = 0;
    const UpgradeTarget* target = nullptr;
    BoardRunner* run = nullptr;
    bool started = false;  // its run was started (false: stopped before its turn)
    BoardResult result;    // complete once it has ended
    double seconds = 0;    // how long its run took, once it has ended
    BoardRow row;          // kept by the station's thread
    // Continuous mode: the slot's boards so far (this one included once it has ended),
    // and what the slot waits for between two boards.
    int boards = 1;
    int done = 0;
    int failed = 0;
    SlotWait waiting = SlotWait::kNone;
};

// Every call has a default that does nothing. Calls about one board come on that board's
// thread unless marked; a face that shares state between boards guards it itself.
class StationObserver {
  public:
    virtual ~StationObserver() = default;
    virtual void Notice(const StationBoard& board, const BoardNotice& notice) {
        (void)board, (void)notice;
    }
    // The package is accepted and the board's worker starts.
    virtual void Started(const StationBoard& board, const ProductInfo& product,
                         const SignatureCheck& signature) {
        (void)board, (void)product, (void)signature;
    }
    // A line the board's engine showed (line.Line() is what its window would show).
    virtual void Line(const StationBoard& board, const ShownLine& line) { (void)board, (void)line; }
    // The board's progress bar, as its window would be told: range 0..max, position.
    virtual void BarRange(const StationBoard& board, int32_t max) { (void)board, (void)max; }
    virtual void BarPosition(const StationBoard& board, int32_t pos) { (void)board, (void)pos; }
    // A message box the board's engine asks for.
    virtual void Message(const StationBoard& board, const MessageBoxRequest& request) {
        (void)board, (void)request;
    }
    virtual void WorkerEnded(const StationBoard& board) { (void)board; }
    // The board's run has ended; what goes to log still goes into its run log. explanation
    // is what its result will carry (see BoardRunListener::RunEnded): an observer with
    // words of its own for a failure left unexplained may fill it in for the ones after it.
    virtual void RunEnded(const StationBoard& board, const RunOutcome& outcome, Said& explanation,
                          RunLog& log) {
        (void)board, (void)outcome, (void)explanation, (void)log;
    }
    // On the station's thread: a stop was asked for and is under way.
    virtual void Stopping() {}
    // On the station's thread, about ten times a second: a running board's row, its
    // sample taken now.
    virtual void Progress(const StationBoard& board, const BoardSample& sample) {
        (void)board, (void)sample;
    }
    // On the station's thread, after Progress: every board's row.
    virtual void Rows(const std::vector<BoardRow>& rows) { (void)rows; }
    // On the station's thread, once per board, in the order boards end: its result is
    // complete (a board stopped before its turn ends with started false).
    virtual void Ended(const StationBoard& board) { (void)board; }
    // On the station's thread, in continuous mode: what the board's slot waits for
    // changed (board.waiting; kNone: the wait is over, the next board starts or the slot
    // has stopped).
    virtual void Waiting(const StationBoard& board) { (void)board; }
};

class Station {
  public:
    Station(const UpgradeJob& job, const std::vector<UpgradeTarget>& targets,
            StationOptions options);
    ~Station();

    // Observers are told in the order they were added; none is owned.
    void AddObserver(StationObserver& observer);

    // Creates every board's run log now, before any board runs, so that a run log that
    // cannot be created refuses the run rather than lose a board's log; each board's run
    // then writes into its own. false with the first log's name and the system's reason
    // when one cannot be created (none is left behind then). Logs of boards that never
    // start are removed when Run ends.
    bool CreateRunLogs(std::string* name, std::string* reason);

    // Runs every board and returns when each has ended (in continuous mode: once stopped).
    // stopRaised is asked about ten times a second; once it says yes, every running board
    // is stopped through its failure ending, boards that have not started are not
    // started and the waits for a next board end at once.
    void Run(const std::function<bool()>& stopRaised);

    // Continuous mode: every waiting slot looks at its port now rather than at its next
    // slice (a port monitor saw a device come or go). Any thread.
    void NudgeWaits();

    // Every board, in the order of the targets; their results are complete after Run.
    // In continuous mode: each slot's last board.
    std::vector<const StationBoard*> Boards() const;
    // Every board that ended, in the order they ended (in continuous mode several of a
    // slot); complete after Run. Their run is gone (null).
    std::vector<StationBoard> EndedBoards() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qxv
