/*
 * Upgrades several boards at once, one slot per target, and moves each slot through its phases
 * from a single loop in Run. Board threads and wait threads hand their results over under mutex_
 * and ring wake_; the loop then reports ends, turns finished waits into queued boards, starts what
 * the limits allow and shows progress. What an engine reports takes a shorter path: a relay passes
 * it to the observers on the thread that reports it. In continuous mode a serial slot goes from
 * its end to waiting and back to queued until a stop. Observers are added and run logs created
 * before Run.
 */
#include "session/station.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/file_path.h"
#include "core/report_target.h"
#include "core/run_log.h"
#include "engines/run_explanation.h"

namespace qxv {

namespace {

using Steady = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(100);  // progress and rows

// kAwaiting: continuous mode, the slot waits for its next board.
enum class Phase { kQueued, kRunning, kEnded, kNotRun, kAwaiting };

// Everything one board's run and engine report, passed on to every observer.
class Relay final : public ReportTarget, public BoardRunListener {
  public:
    // Both references point into the station, at the slot's board and the observer list, so
    // observers added after the relay was built are still told.
    Relay(const StationBoard& board, const std::vector<StationObserver*>& observers)
        : board_(board), observers_(observers) {}

    void AppendInfoLine(const std::string& line) override {
        AppendShownLine(ShownLine::FromInfoLine(line));
    }
    void AppendShownLine(const ShownLine& line) override {
        Each([&](StationObserver& o) { o.Line(board_, line); });
    }
    void SetProgressRange(int32_t max) override {
        Each([&](StationObserver& o) { o.BarRange(board_, max); });
    }
    void SetProgressPos(int32_t pos) override {
        Each([&](StationObserver& o) { o.BarPosition(board_, pos); });
    }
    // Observers have no call for the bar's colour or the start button, so both are dropped here.
    void SetBarColour(uint32_t) override {}
    void EnableStart(bool) override {}
    void ShowMessage(const MessageBoxRequest& request) override {
        Each([&](StationObserver& o) { o.Message(board_, request); });
    }

    void Notice(const BoardNotice& notice) override {
        Each([&](StationObserver& o) { o.Notice(board_, notice); });
    }
    void Accepted(const ProductInfo& product, const SignatureCheck& signature) override {
        Each([&](StationObserver& o) { o.Started(board_, product, signature); });
    }
    void WorkerEnded() override {
        Each([&](StationObserver& o) { o.WorkerEnded(board_); });
    }
    void RunEnded(const RunOutcome& outcome, Said& explanation, RunLog& log) override {
        Each([&](StationObserver& o) { o.RunEnded(board_, outcome, explanation, log); });
    }

  private:
    // The list is walked without a lock on the caller's thread, so it must not change while boards
    // run. An observer may be called for several boards at the same moment.
    template <typename F>
    void Each(F&& call) {
        for (StationObserver* observer : observers_) {
            call(*observer);
        }
    }

    const StationBoard& board_;
    const std::vector<StationObserver*>& observers_;
};

// One target's place on the station, held by pointer so that its address stays put: the relay
// refers to its board, and both threads keep a Slot pointer. Members are destroyed in reverse
// order, so the run goes before the relay and the log it was given.
struct Slot {
    StationBoard board;
    std::unique_ptr<RunLog> log = std::make_unique<RunLog>();
    std::string logName;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<BoardRunner> run;
    std::thread thread;
    // Guarded by mutex_ once Run has begun: the station's thread moves it on, and the board's own
    // thread sets kEnded.
    Phase phase = Phase::kQueued;
    bool handled = false;  // its end is out
    Steady::time_point began{};
    RateMeter meter;
    // Continuous mode: the wait for the next board, on a thread of its own.
    std::unique_ptr<PortPresence> presence;
    // Made for the first wait and kept for later ones. It is given the presence by reference, so
    // it is declared after it and destroyed before it.
    std::unique_ptr<SlotWaiter> waiter;
    std::thread waitThread;
    bool waitOver = false;   // the waiter has returned
    bool nextBoard = false;  // and found the next board
    // The wait the observers were last told of; ShowWait compares against it.
    SlotWait shownWait = SlotWait::kNone;
    std::vector<SlotWait> waitsToShow;  // told by the waiter, not yet shown: every one is
};

}  // namespace

// mutex_ guards the phases, results and wait state shared with the board and wait threads. The
// private methods expect it to be held, except ShowProgress, which takes it itself. Observer calls
// made from them therefore come with the lock held, and must not lead back into NudgeWaits: a
// thread cannot lock a std::mutex twice.
class Station::Impl {
  public:
    // The job is kept by reference and each target by pointer, so the caller's job and target list
    // must outlive the station and the list must not be resized.
    Impl(const UpgradeJob& job, const std::vector<UpgradeTarget>& targets, StationOptions options)
        : job_(job), options_(std::move(options)) {
        // One start time for the whole list, so all the first run logs carry the same stamp; only
        // the target's tag, when asked for, tells their names apart.
        const auto start = std::chrono::system_clock::now();
        for (const UpgradeTarget& target : targets) {
            auto slot = std::make_unique<Slot>();
            slot->board.index = slots_.size();
            slot->board.target = &target;
            slot->board.row.label = target.label;
            // The relay has to exist before MakeRunner, which dereferences it.
            slot->relay = std::make_unique<Relay>(slot->board, observers_);
            slot->logName = LogNameFor(target, start);
            MakeRunner(*slot);
            slots_.push_back(std::move(slot));
        }
    }

    // A board's run log: named for when it starts, tagged with its target when asked.
    std::string LogNameFor(const UpgradeTarget& target,
                           std::chrono::system_clock::time_point start) const {
        std::string logName = RunLogFileName(start, options_.tagLogNames ? target.fileTag : "");
        if (!options_.logDir.empty()) {
            logName = PathToUtf8(PathFromUtf8(options_.logDir) / PathFromUtf8(logName));
        }
        return logName;
    }

    void MakeRunner(Slot& slot) {
        const UpgradeTarget& target = *slot.board.target;
        // The slot's previous runner is destroyed before the next one is made, so the two never
        // exist together.
        slot.run.reset();
        if (options_.makeRunner) {
            slot.run =
                options_.makeRunner(target, *slot.log, slot.logName, *slot.relay, *slot.relay);
        } else {
            // The relay goes in twice, once as the engine's report target and once as the run's
            // listener, so both streams reach the same observers.
            slot.run = std::make_unique<BoardRun>(job_, target, *slot.log, slot.logName,
                                                  *slot.relay, *slot.relay);
        }
        slot.board.run = slot.run.get();
    }

    // Threads must be joined before the slots they point into go, and destroying a joinable
    // std::thread ends the program. A waiter is stopped first so that its join returns; a board's
    // thread is simply waited for.
    ~Impl() {
        for (auto& slot : slots_) {
            if (slot->waiter) {
                slot->waiter->Stop();
            }
            if (slot->waitThread.joinable()) {
                slot->waitThread.join();
            }
            if (slot->thread.joinable()) {
                slot->thread.join();
            }
        }
    }

    // Opens the logs in slot order and gives up at the first failure. With three slots and the
    // second refused, the first log is discarded again and the third is never tried.
    bool CreateRunLogs(std::string* name, std::string* reason) {
        for (auto& slot : slots_) {
            if (!slot->log->Open(slot->logName, true)) {
                *name = slot->logName;
                *reason = slot->log->LastError();
                DiscardUnusedLogs(true);
                return false;
            }
        }
        return true;
    }

    // The logs made ahead for boards that did not start (all of them when every is set).
    void DiscardUnusedLogs(bool every) {
        for (auto& slot : slots_) {
            if ((every || !slot->board.started) && slot->log->IsOpen()) {
                slot->log->Discard();
            }
        }
    }

    // The station's loop, on the caller's thread. It returns once every slot's end has been
    // handled; with no slots that is on the first pass.
    void Run(const std::function<bool()>& stopRaised) {
        // Continuous mode: the system's device events make the waiting slots look at
        // once (without them the slots still look every slice).
        std::unique_ptr<PortMonitor> monitor;
        if (options_.continuous) {
            std::string problem;
            monitor = options_.makePortMonitor ? options_.makePortMonitor()
                                               : CreateSystemPortMonitor(&problem);
            if (monitor) {
                // The listener runs on the monitor's terms and takes mutex_ through NudgeWaits, so
                // the monitor is set up before this thread takes the lock.
                monitor->SetListener([this](const PortChange&) { NudgeWaits(); });
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (options_.continuous) {
            AwaitAbsentBoards();
        }
        for (;;) {
            // Stop runs once only, since it sets stopping_. stopRaised is called with mutex_ held,
            // so it must return quickly and not call back into the station.
            if (!stopping_ && stopRaised()) {
                Stop();
            }
            // A board's end is out before the board that takes its place starts.
            HandleEnded();
            // Waits are handled before StartQueued so that a slot whose next board came can start
            // in this same pass, if the limits have room.
            HandleWaits();
            StartQueued();
            if (AllHandled()) {
                break;
            }
            // ShowProgress takes mutex_ itself, so it has to be released around the call.
            lock.unlock();
            ShowProgress();
            lock.lock();
            // A notify that arrives before this thread is waiting is lost, but the timeout limits
            // the delay to one tick. The timeout also paces the stop check and the progress rows.
            wake_.wait_for(lock, kTick);
        }
        lock.unlock();
        monitor.reset();  // its listener takes the lock: not while it is held
        for (auto& slot : slots_) {
            if (slot->thread.joinable()) {
                slot->thread.join();
            }
        }
        // The board threads are joined by now, so no run still uses a log. The last ShowProgress
        // gives the observers the final rows, which the loop left without showing.
        DiscardUnusedLogs(false);
        ShowProgress();
    }

    // Takes mutex_ because a waiter may be created by the station's thread meanwhile. Slots that
    // have never waited have no waiter and are passed over.
    void NudgeWaits() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& slot : slots_) {
            if (slot->waiter) {
                slot->waiter->Nudge();
            }
        }
    }

    std::vector<StationObserver*> observers_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<StationBoard> ended_;

  private:
    // Only asks: a running board ends through its own thread and a waiting one through its wait
    // thread, both picked up by later steps of the loop. A queued board has no thread, so its
    // result is written here and HandleEnded reports it in the same pass.
    void Stop() {
        stopping_ = true;
        for (StationObserver* observer : observers_) {
            observer->Stopping();
        }
        for (auto& slot : slots_) {
            if (slot->phase == Phase::kRunning) {
                slot->run->RequestStop();
            } else if (slot->phase == Phase::kAwaiting) {
                slot->waiter->Stop();  // ends the wait at once
            } else if (slot->phase == Phase::kQueued) {
                slot->phase = Phase::kNotRun;
                BoardResult& result = slot->board.result;
                result.begin = result.end = std::chrono::system_clock::now();
                result.explanation = Say(TextId::kWhyNotRun);
            }
        }
    }

    // Starts queued boards in slot order as far as the limits allow. With jobs 0 and tcpJobs 8,
    // ten TCP and three serial boards give eight TCP and three serial runs; the other two TCP
    // boards stay queued until a TCP run ends.
    void StartQueued() {
        if (stopping_) {
            return;
        }
        int running = 0;
        int tcpRunning = 0;
        for (const auto& slot : slots_) {
            if (slot->phase == Phase::kRunning) {
                ++running;
                tcpRunning += (slot->board.target->link == Link::kTcp) ? 1 : 0;
            }
        }
        const int tcpLimit = options_.jobs > 0 ? options_.jobs : options_.tcpJobs;
        for (auto& slot : slots_) {
            if (slot->phase != Phase::kQueued) {
                continue;
            }
            if (options_.jobs > 0 && running >= options_.jobs) {
                // The overall limit is full for every kind of board, so the search ends.
                break;
            }
            if ((slot->board.target->link == Link::kTcp) && tcpRunning >= tcpLimit) {
                // Only TCP is full here: a serial board further down the list may still start.
                continue;
            }
            // Phase and start time are set before the thread exists, because the thread reads
            // began to work out its seconds.
            slot->phase = Phase::kRunning;
            slot->board.started = true;
            slot->began = Steady::now();
            ++running;
            tcpRunning += (slot->board.target->link == Link::kTcp) ? 1 : 0;
            Start(*slot);
        }
    }

    // Called with mutex_ held, so even a run that ends at once cannot publish its result before
    // slot.thread has been assigned.
    void Start(Slot& slot) {
        Slot* s = &slot;
        std::function<void()> body = [this, s] {
            // The run itself goes on without the lock; only handing over its result takes it, so
            // other boards and the loop are not held up.
            BoardResult result = s->run->Run();
            {
                std::lock_guard<std::mutex> guard(mutex_);
                s->board.result = std::move(result);
                s->board.seconds = std::chrono::duration<double>(Steady::now() - s->began).count();
                s->phase = Phase::kEnded;
            }
            wake_.notify_all();
        };
        try {
            s->thread = options_.startThread ? options_.startThread(std::move(body))
                                             : std::thread(std::move(body));
        } catch (const std::system_error& e) {
            // No thread for it (a thread or memory limit): the board ends as failed, with
            // its reason, its end and its record, like any other.
            BoardResult& result = s->board.result;
            result.begin = result.end = std::chrono::system_clock::now();
            result.outcome.verdict = RunVerdict::kFailed;
            result.outcome.failedStep = RunStep::kStartBoard;
            result.outcome.failingLine = std::string("cannot start the board's run: ") + e.what();
            result.explanation = ExplainRunInBoth(result.outcome, {});
            // No lock is taken here because the caller already holds it. HandleEnded reports this
            // end on the next pass.
            s->phase = Phase::kEnded;
            s->relay->Notice(
                {BoardNotice::Kind::kWorkerNotStarted, s->board.target->label, e.what()});
        }
    }

    // The end of every board that has ended, once each.
    void HandleEnded() {
        for (auto& slot : slots_) {
            if (slot->handled || (slot->phase != Phase::kEnded && slot->phase != Phase::kNotRun)) {
                continue;
            }
            slot->handled = true;
            if (slot->thread.joinable()) {
                // Joining with mutex_ held cannot deadlock: the thread set kEnded in its last
                // locked block and has only the notify left to do.
                slot->thread.join();
            }
            StationBoard& board = slot->board;
            if (board.started) {
                // Counted before the observers are told, so that Ended sees totals that include
                // this board. Boards stopped in the queue count as neither.
                ++(board.result.Succeeded() ? board.done : board.failed);
            }
            for (StationObserver* observer : observers_) {
                observer->Ended(board);
            }
            ended_.push_back(board);
            // The copy outlives the runner, which NextBoard replaces, so it must not keep the
            // pointer. It is taken before Await and NextBoard change the board.
            ended_.back().run = nullptr;
            // A board whose package was refused or that was stopped leaves its slot
            // alone: the next board would fare the same.
            if (options_.continuous && !stopping_ && board.result.ran &&
                board.target->link == Link::kCom) {
                Await(*slot);
            }
        }
    }

    // Continuous mode: a serial slot with no device behind its name at the start waits
    // for its first board as for a next one, instead of failing at opening the port:
    // its run log and record row come with the board.
    void AwaitAbsentBoards() {
        for (auto& slot : slots_) {
            if (slot->phase != Phase::kQueued || slot->board.target->link != Link::kCom) {
                continue;
            }
            const std::unique_ptr<PortPresence> look =
                options_.makePresence ? options_.makePresence() : SystemPortPresence();
            // An empty identity means no device is there; a slot with a device stays queued and
            // starts as usual.
            if (!look->Identity(slot->board.target->port).empty()) {
                continue;
            }
            if (slot->log->IsOpen()) {
                slot->log->Discard();
            }
            // Zero marks a slot that has had no board yet: ShowProgress shows it as queued, a stop
            // makes it not run, and NextBoard counts it up to 1.
            slot->board.boards = 0;
            Await(*slot);
        }
    }

    void MakeWaiter(Slot& slot) {
        if (!slot.waiter) {
            slot.presence = options_.makePresence ? options_.makePresence() : SystemPortPresence();
            slot.waiter = std::make_unique<SlotWaiter>(*slot.presence, options_.waiterOptions);
        }
    }

    // Continuous mode: the slot waits for its next board on a thread of its own.
    void Await(Slot& slot) {
        MakeWaiter(slot);
        slot.phase = Phase::kAwaiting;
        slot.handled = false;
        slot.waitOver = false;
        slot.nextBoard = false;
        const ProductInfo& product = slot.board.result.product;
        Slot* s = &slot;
        // The previous wait thread was joined in HandleWaits, which matters because assigning over
        // a joinable std::thread ends the program. Rate and words are worked out here, on the
        // station's thread, so the new thread does not read the board's result.
        slot.waitThread =
            std::thread([this, s, rate = PowerUpRate(product),
                         words = PowerUpWords(static_cast<ProductFamily>(product.family))] {
                const bool next = s->waiter->AwaitNextBoard(
                    s->board.target->port, rate, words, [this, s](SlotWait wait) {
                        // kNone is not queued: HandleWaits itself shows the end of the wait, once
                        // the thread is done.
                        if (wait != SlotWait::kNone) {
                            std::lock_guard<std::mutex> guard(mutex_);
                            s->waitsToShow.push_back(wait);
                        }
                        wake_.notify_all();
                    });
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    s->waitOver = true;
                    s->nextBoard = next;
                }
                wake_.notify_all();
            });
    }

    // Continuous mode: what each waiting slot waits for, to the observers; a slot whose
    // next board came is queued with it, one whose wait was stopped has ended.
    void HandleWaits() {
        for (auto& slot : slots_) {
            if (slot->phase != Phase::kAwaiting) {
                continue;
            }
            StationBoard& board = slot->board;
            // Every change the waiter told, however quickly the next one followed.
            for (const SlotWait wait : slot->waitsToShow) {
                board.waiting = wait;
                ShowWait(*slot);
            }
            slot->waitsToShow.clear();
            if (slot->waitOver) {
                // The thread set waitOver in its last locked block, so this join under the lock
                // returns promptly.
                slot->waitThread.join();
                board.waiting = SlotWait::kNone;
                if (slot->nextBoard && !stopping_) {
                    NextBoard(*slot);
                } else if (board.boards == 0) {
                    // Stopped before its first board came: not run, as a queued one.
                    slot->phase = Phase::kNotRun;
                    board.boards = 1;
                    board.result.begin = board.result.end = std::chrono::system_clock::now();
                    board.result.explanation = Say(TextId::kWhyNotRun);
                } else {
                    slot->phase = Phase::kEnded;
                    // The last board's end already went out before the wait began; marking it
                    // handled keeps it from being reported and counted twice.
                    slot->handled = true;
                }
            }
            ShowWait(*slot);
        }
    }

    void ShowWait(Slot& slot) {
        // Tells the observers only of a change: the same wait told twice in a row gives one call.
        if (slot.board.waiting != slot.shownWait) {
            slot.shownWait = slot.board.waiting;
            for (StationObserver* observer : observers_) {
                observer->Waiting(slot.board);
            }
        }
    }

    // The slot's next board: a run of its own with its own run log, queued.
    void NextBoard(Slot& slot) {
        StationBoard& board = slot.board;
        slot.log = std::make_unique<RunLog>();
        slot.logName = LogNameFor(*board.target, std::chrono::system_clock::now());
        MakeRunner(slot);
        ++board.boards;
        board.started = false;
        board.result = BoardResult{};
        board.seconds = 0;
        board.row = BoardRow{};
        board.row.label = board.target->label;
        slot.meter = RateMeter();
        slot.phase = Phase::kQueued;
    }

    bool AllHandled() const {
        return std::all_of(slots_.begin(), slots_.end(),
                           [](const auto& slot) { return slot->handled; });
    }

    // Samples every running board for the observers, then hands them every row.
    void ShowProgress() {
        const Steady::time_point now = Steady::now();
        std::vector<BoardRow> rows;
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& slot : slots_) {
            BoardRow& row = slot->board.row;
            switch (slot->phase) {
                case Phase::kQueued:
                    row.state = BoardRow::State::kQueued;
                    break;
                case Phase::kRunning:
                    Sample(*slot, now);
                    break;
                case Phase::kAwaiting:
                    if (slot->board.boards == 0) {
                        row.state = BoardRow::State::kQueued;  // no board yet
                        break;
                    }
                    // Between two boards the row keeps showing how the last one ended.
                    [[fallthrough]];
                case Phase::kEnded:
                    row = EndedRow(row, slot->board.result.outcome, slot->board.result.bytesTotal,
                                   slot->board.seconds);
                    break;
                case Phase::kNotRun:
                    row.state = BoardRow::State::kNotRun;
                    break;
            }
            if (options_.continuous) {
                row.boardsDone = slot->board.done;
                row.boardsFailed = slot->board.failed;
                row.waiting = slot->board.waiting;
            }
            rows.push_back(row);
        }
        for (StationObserver* observer : observers_) {
            observer->Rows(rows);
        }
    }

    // Until the run reports itself as running there is nothing to measure, so only the state and a
    // placeholder step are set, and the observers get no Progress call.
    void Sample(Slot& slot, Steady::time_point now) {
        const BoardSample sample = slot.run->Sample();
        BoardRow& row = slot.board.row;
        row.state = BoardRow::State::kRunning;
        if (!sample.running) {
            if (row.step.empty()) {
                row.step = "starting";  // the package is being checked
            }
            return;
        }
        row.step = sample.step == RunStep::kNone ? "starting" : RunStepName(sample.step);
        row.bytesDone = sample.bytesDone;
        row.bytesTotal = sample.bytesTotal;
        slot.meter.Add(now, sample.bytesDone);
        row.rate = slot.meter.Rate();
        row.secondsLeft = slot.meter.SecondsLeft(row.bytesDone, row.bytesTotal);
        for (StationObserver* observer : observers_) {
            observer->Progress(slot.board, sample);
        }
    }

    const UpgradeJob& job_;
    StationOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Set once and not cleared again: after a stop nothing more is queued or started.
    bool stopping_ = false;
};

Station::Station(const UpgradeJob& job, const std::vector<UpgradeTarget>& targets,
                 StationOptions options)
    : impl_(std::make_unique<Impl>(job, targets, std::move(options))) {}

// Defined here because the unique_ptr needs the complete Impl to destroy it.
Station::~Station() = default;

// Takes no lock, so observers belong in before Run; each must outlive the station's use of it.
void Station::AddObserver(StationObserver& observer) {
    impl_->observers_.push_back(&observer);
}

bool Station::CreateRunLogs(std::string* name, std::string* reason) {
    return impl_->CreateRunLogs(name, reason);
}

void Station::Run(const std::function<bool()>& stopRaised) {
    impl_->Run(stopRaised);
}

void Station::NudgeWaits() {
    impl_->NudgeWaits();
}

std::vector<StationBoard> Station::EndedBoards() const {
    return impl_->ended_;
}

// The pointers lead into the slots and hold only as long as the station lives.
std::vector<const StationBoard*> Station::Boards() const {
    std::vector<const StationBoard*> boards;
    for (const auto& slot : impl_->slots_) {
        boards.push_back(&slot->board);
    }
    return boards;
}

}  // namespace qxv
