/*
 * Runs the upgrade of one or several boards, each in its own thread, and reports on them from the
 * thread that called RunStation. That thread loops: it starts queued boards within the job limits,
 * samples the running ones for the live view and the JSON progress events, and writes the end
 * event and record of each board that is done. A board's thread hands over its result under mutex_
 * and then signals wake_. The engine's lines take a shorter path, from the board's window to the
 * view or the event writer. The view is closed before the summary is printed.
 */
#include "cli/station.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/board_record.h"
#include "cli/cli_command.h"
#include "cli/event_writer.h"
#include "cli/station_view.h"
#include "cli/summary_table.h"
#include "cli/terminal_size.h"
#include "cli/terminal_target.h"
#include "core/message_box.h"
#include "core/report_target.h"
#include "core/run_log.h"
#include "core/text.h"

namespace qxv::cli {

namespace {

using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

constexpr auto kTick = std::chrono::milliseconds(100);         // view and progress events
constexpr auto kRateWindow = std::chrono::milliseconds(3000);  // the rate's look-back

double SecondsOf(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A product of neither family gives an empty word, which the start event and the record carry as
// it is.
const char* FamilyName(const ProductInfo& product) {
    return product.family == kFamilyMaster  ? "master"
           : product.family == kFamilySlave ? "slave"
                                            : "";
}

// Where one board's engine reports: its lines, prefixed with its target, on standard
// output, or as JSON line events.
class BoardWindow final : public ReportTarget {
  public:
    BoardWindow(const std::string& label, bool prefix, StationView* view, EventWriter* events,
                bool quiet)
        : label_(label),
          prefix_(prefix ? "[" + label + "] " : ""),
          view_(view),
          events_(events),
          quiet_(quiet) {}

    void AppendInfoLine(const std::string& line) override {
        // With an event writer the line goes out unprefixed, since the event carries the label,
        // and quiet_ has no say. Quiet mode drops only the text form.
        if (events_ != nullptr) {
            events_->Line(label_, line);
        } else if (!quiet_) {
            view_->Line(Prefixed(TerminalLineText(line)));
        }
    }
    // Progress is not taken from these messages: Station::Sample asks the run for it on each pass.
    intptr_t SendProgressMessage(unsigned, uintptr_t, intptr_t) override { return 0; }
    void EnableStart(bool) override {}

  private:
    // Every line of text (which ends in a line feed) with the board's prefix.
    std::string Prefixed(const std::string& text) const {
        std::string out;
        // Each piece keeps its line feed, which is why the text has to end in one. With prefix
        // "[A] ", "x\ny\n" becomes "[A] x\n[A] y\n"; an empty text stays empty.
        for (size_t from = 0; from < text.size();) {
            const size_t lf = text.find('\n', from);
            out += prefix_ + text.substr(from, lf - from + 1);
            from = lf + 1;
        }
        return out;
    }

    std::string label_;
    std::string prefix_;
    StationView* view_;
    EventWriter* events_;
    bool quiet_;
};

// A board's notes go to the view in quiet and JSON mode too: unlike BoardWindow, this class checks
// neither.
class BoardNotes final : public BoardConsole {
  public:
    BoardNotes(const std::string& label, bool prefix, StationView& view)
        : prefix_(prefix ? "[" + label + "] " : ""), view_(view) {}
    void Note(const std::string& text) override { view_.Note(prefix_ + text); }

  private:
    std::string prefix_;
    StationView& view_;
};

// A board goes from queued to running to ended, or from queued straight to not run, and does not
// go back. The board's own thread sets kEnded; the station's thread sets the others. Changes are
// made under mutex_.
enum class Phase { kQueued, kRunning, kEnded, kNotRun };

// One board's run and all that is kept about it. The run is built with the log, the window and the
// notes, and is declared after them so that it is destroyed first. Once the thread has started,
// result, seconds and phase are shared with it and need mutex_.
struct Board {
    const UpgradeTarget* target = nullptr;
    RunLog log;
    std::unique_ptr<BoardWindow> window;
    std::unique_ptr<BoardNotes> notes;
    std::unique_ptr<BoardRun> run;
    std::thread thread;
    Phase phase = Phase::kQueued;
    bool handled = false;  // its end event and record are out
    BoardResult result;
    std::atomic<bool> startShown{false};
    // Progress, kept by the station's thread.
    std::deque<std::pair<Steady::time_point, int64_t>> history;
    Steady::time_point lastProgress{};
    // No byte count equals -1, so the first sample with a known total counts as a change even at 0
    // bytes.
    int64_t lastProgressBytes = -1;
    Steady::time_point began{};
    double seconds = 0;
    ViewRow row;
};

class Station {
  public:
    Station(const UpgradeJob& job, const std::vector<UpgradeTarget>& targets,
            const StationOptions& options)
        : job_(job),
          options_(options),
          view_(stdout, !options.json && IsTerminal(stderr) ? stderr : nullptr),
          events_(stdout),
          record_(options.reportPath) {
        // One start time serves all boards, so with several of them the file tag is what tells
        // their log names apart.
        const Wall::time_point start = Wall::now();
        for (const UpgradeTarget& target : targets) {
            auto board = std::make_unique<Board>();
            board->target = &target;
            board->window =
                std::make_unique<BoardWindow>(target.label, options.several, &view_,
                                              options.json ? &events_ : nullptr, options.quiet);
            board->notes = std::make_unique<BoardNotes>(target.label, options.several, view_);
            std::string logName = RunLogFileName(start, options.several ? target.fileTag : "");
            if (!options.logDir.empty()) {
                logName = (std::filesystem::path(options.logDir) / logName).string();
            }
            board->run = std::make_unique<BoardRun>(job_, target, board->log, logName,
                                                    *board->window, *board->notes);
            board->run->runsAlone = !options.several;
            // The callbacks keep this plain pointer because the unique_ptr is moved into boards_
            // below; the Board itself stays where it is.
            Board* b = board.get();
            board->run->onAccepted = [this, b](const ProductInfo& product) {
                if (options_.json) {
                    events_.Start(b->target->label, job_.packagePath, product.productName,
                                  FamilyName(product), b->target->tcp ? "tcp" : "serial");
                }
                // Set after the start event is written, so that Sample, in the station's thread,
                // cannot put a progress event of this board before it.
                b->startShown = true;
            };
            board->row.label = target.label;
            boards_.push_back(std::move(board));
        }
    }

    int Run(const std::function<bool()>& stopRaised) {
        MessageBoxHandler previousBoxes;
        if (options_.several) {
            // A box would come from some board's thread without saying which board: each
            // board's failure is explained under its own name after its run instead.
            previousBoxes = SetMessageBoxHandler([](const MessageBoxRequest&) {});
        }
        // The lock is held while phases are read and changed, and released for ShowProgress, which
        // takes the same non-recursive mutex itself.
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!stopping_ && stopRaised()) {
                Stop();
            }
            // A board's end is out before the board that takes its place starts.
            HandleEnded();
            StartQueued();
            if (AllHandled()) {
                break;
            }
            lock.unlock();
            ShowProgress();
            lock.lock();
            // No predicate is needed: an early or spurious wake only repeats the checks above. A
            // signal sent while ShowProgress was running is missed, which delays the board's end
            // by one tick at most.
            wake_.wait_for(lock, kTick);
        }
        lock.unlock();
        for (auto& board : boards_) {
            if (board->thread.joinable()) {
                board->thread.join();
            }
        }
        // The loop ends before its own drawing, so the last boards to end get their final rows
        // here, before the view closes.
        ShowProgress();
        view_.Close();
        if (options_.several) {
            // Put back only after the board threads are joined, since a box could still come from
            // one of them until then.
            SetMessageBoxHandler(previousBoxes);
            PrintSummary();
        }
        return ExitCode();
    }

  private:
    // Called once, with mutex_ held. Running boards are only asked to stop and still end through
    // their threads; queued ones are settled here, with equal begin and end times and 0 seconds.
    void Stop() {
        stopping_ = true;
        view_.Note(options_.several ? "qx-vantorix-cli: stopping every board ..."
                                    : "qx-vantorix-cli: stopping the upgrade ...");
        for (auto& board : boards_) {
            if (board->phase == Phase::kRunning) {
                board->run->RequestStop();
            } else if (board->phase == Phase::kQueued) {
                board->phase = Phase::kNotRun;
                board->result.begin = board->result.end = Wall::now();
            }
        }
    }

    void StartQueued() {
        if (stopping_) {
            return;
        }
        int running = 0;
        int tcpRunning = 0;
        for (const auto& board : boards_) {
            if (board->phase == Phase::kRunning) {
                ++running;
                tcpRunning += board->target->tcp ? 1 : 0;
            }
        }
        // A jobs value above 0 limits all boards together; otherwise only TCP boards are limited,
        // by tcpJobs, and serial boards all start at once.
        const int tcpLimit = options_.jobs > 0 ? options_.jobs : options_.tcpJobs;
        for (auto& board : boards_) {
            if (board->phase != Phase::kQueued) {
                continue;
            }
            // The overall limit ends the search, while the TCP limit below only skips the board,
            // as a serial one may follow. With jobs 0, tcpJobs 2 and the queue TCP, TCP, TCP,
            // serial, the first two and the serial board start; the third TCP board waits for a
            // later pass.
            if (options_.jobs > 0 && running >= options_.jobs) {
                break;
            }
            if (board->target->tcp && tcpRunning >= tcpLimit) {
                continue;
            }
            // The phase is set before the thread exists, so the thread's later change to kEnded
            // cannot be overwritten.
            board->phase = Phase::kRunning;
            board->began = Steady::now();
            ++running;
            tcpRunning += board->target->tcp ? 1 : 0;
            Board* b = board.get();
            b->thread = std::thread([this, b] {
                BoardResult result = b->run->Run(WaitForWorker);
                {
                    // The run itself goes on without the lock. The phase changes together with the
                    // result and the seconds, so whoever sees kEnded under the lock also sees both
                    // of them complete.
                    std::lock_guard<std::mutex> guard(mutex_);
                    b->result = std::move(result);
                    b->seconds = SecondsOf(Steady::now() - b->began);
                    b->phase = Phase::kEnded;
                }
                wake_.notify_all();
            });
        }
    }

    // The end event and the record of every board that has ended, once each.
    void HandleEnded() {
        for (auto& board : boards_) {
            if (board->handled ||
                (board->phase != Phase::kEnded && board->phase != Phase::kNotRun)) {
                continue;
            }
            board->handled = true;
            if (board->thread.joinable()) {
                // Joining with mutex_ held cannot deadlock: after setting kEnded the thread needs
                // the lock no more. A board that was not run has no thread to join.
                board->thread.join();
            }
            const BoardResult& r = board->result;
            const char* verdict = VerdictName(r.outcome.verdict, board->phase != Phase::kNotRun);
            if (options_.json) {
                events_.End(board->target->label, verdict, r.outcome, board->seconds, r.logFile);
            }
            // A board of its own whose package was refused never ran: no record, as the
            // run without --json writes none.
            const bool refused = !options_.several && r.exitCode == kExitUsage;
            if (!options_.reportPath.empty() && !refused) {
                WriteRecord(*board, verdict);
            }
        }
    }

    void WriteRecord(const Board& board, const char* verdict) {
        const BoardResult& r = board.result;
        BoardRecord record;
        record.start = r.begin;
        record.end = r.end;
        record.target = board.target->label;
        record.package = std::filesystem::path(job_.packagePath).filename().string();
        record.packageSha256 = options_.packageSha256;
        record.product = r.product.productName;
        record.family = FamilyName(r.product);
        record.toolVersion = options_.toolVersion;
        record.durationSeconds = board.seconds;
        record.bytesSent = r.outcome.bytesSent;
        record.blocksResent = r.outcome.blocksResent;
        record.timeouts = r.outcome.answerTimeouts;
        record.verdict = verdict;
        record.failingLine = r.outcome.failingLine;
        record.runLog = r.logFile;
        std::string error;
        // A record that cannot be written does not stop the other boards; it is noted, and
        // ExitCode turns a success into a failure because of it.
        if (!record_.Append(record, &error)) {
            recordFailed_ = true;
            view_.Note(Format("qx-vantorix-cli: cannot write the record of %s to %s: %s",
                              board.target->label.c_str(), record_.Path().c_str(), error.c_str()));
        }
    }

    bool AllHandled() const {
        return std::all_of(boards_.begin(), boards_.end(),
                           [](const auto& board) { return board->handled; });
    }

    // Samples every board: its progress events and its line in the live view.
    void ShowProgress() {
        const Steady::time_point now = Steady::now();
        std::vector<ViewRow> rows;
        // Must be called without mutex_ held. The lock keeps a board from ending between the check
        // of its phase and the use of its data.
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& board : boards_) {
            ViewRow& row = board->row;
            switch (board->phase) {
                case Phase::kQueued:
                    row.state = ViewRow::State::kQueued;
                    break;
                case Phase::kRunning:
                    Sample(*board, now);
                    break;
                case Phase::kEnded:
                    Ended(*board);
                    break;
                case Phase::kNotRun:
                    row.state = ViewRow::State::kNotRun;
                    break;
            }
            rows.push_back(row);
        }
        view_.Show(std::move(rows));
    }

    void Sample(Board& board, Steady::time_point now) {
        const BoardSample sample = board.run->Sample();
        ViewRow& row = board.row;
        row.state = ViewRow::State::kRunning;
        // While the run is not under way the row keeps its last step and figures, and no sample
        // enters the history.
        if (!sample.running) {
            if (row.step.empty()) {
                row.step = "starting";  // the package is being checked
            }
            return;
        }
        row.step = sample.step == RunStep::kNone ? "starting" : RunStepName(sample.step);
        row.bytesDone = sample.bytesDone;
        row.bytesTotal = sample.bytesTotal;
        auto& history = board.history;
        history.emplace_back(now, sample.bytesDone);
        // The last seconds; before the first byte, only the last sample counts, so the wait
        // for the board does not drag the rate of its first transfer down.
        while (history.size() > 2 && (now - history.front().first > kRateWindow ||
                                      (history.front().second == 0 && history[1].second == 0))) {
            history.pop_front();
        }
        // At least two samples stay in the history, so once the window is full this is about three
        // seconds. For the samples 0, 0, 0, 500 the front is the last 0, and the first transfer is
        // timed from there.
        const double span = SecondsOf(history.back().first - history.front().first);
        const int64_t moved = history.back().second - history.front().second;
        // A span under half a second is too short for a steady figure and gives 0. 30000 bytes in
        // 3 s give 10000 a second; with 40000 of 100000 done, 6 seconds are left. Without a rate
        // or a total the time left is -1, and a count beyond the total gives 0 instead of a
        // negative time.
        row.rate = span >= 0.5 && moved > 0 ? moved / span : 0;
        row.secondsLeft = row.rate > 0 && row.bytesTotal > 0
                              ? std::max<int64_t>(0, row.bytesTotal - row.bytesDone) / row.rate
                              : -1;
        // A progress event when bytes moved (at most one per tick); none before the
        // first byte while the total is still unknown.
        const bool changed = sample.bytesDone != board.lastProgressBytes &&
                             (sample.bytesDone > 0 || sample.bytesTotal > 0);
        // The time check matters because a board that ends wakes the loop before a tick is over. A
        // change held back here is not lost: lastProgressBytes stays as it was, so a later sample
        // still differs.
        if (options_.json && board.startShown && changed && now - board.lastProgress >= kTick) {
            board.lastProgress = now;
            board.lastProgressBytes = sample.bytesDone;
            events_.Progress(board.target->label,
                             {sample.bytesDone, sample.bytesTotal, row.rate, row.secondsLeft});
        }
    }

    void Ended(Board& board) {
        const RunOutcome& outcome = board.result.outcome;
        ViewRow& row = board.row;
        row.state = outcome.verdict == RunVerdict::kSucceeded ? ViewRow::State::kSucceeded
                    : outcome.verdict == RunVerdict::kStopped ? ViewRow::State::kStopped
                                                              : ViewRow::State::kFailed;
        row.step = outcome.failedStep == RunStep::kNone ? "" : RunStepName(outcome.failedStep);
        row.bytesDone = outcome.bytesSent;
        // If the total never became known, the bytes sent stand in for it, so the row does not
        // show more bytes than its total for that reason.
        row.bytesTotal = board.result.bytesTotal > 0 ? board.result.bytesTotal : outcome.bytesSent;
        row.rate = MeanRate(outcome);
        row.seconds = board.seconds;
    }

    // The mean over the transfer time alone, unlike the look-back rate of a running board. No time
    // or no bytes gives 0, which also avoids a division by zero.
    static double MeanRate(const RunOutcome& outcome) {
        const double seconds = std::chrono::duration<double>(outcome.transferTime).count();
        return seconds > 0 && outcome.bytesSent > 0 ? outcome.bytesSent / seconds : 0;
    }

    void PrintSummary() {
        std::vector<SummaryRow> rows;
        for (const auto& board : boards_) {
            const BoardResult& r = board->result;
            SummaryRow row;
            row.target = board->target->label;
            row.product = r.product.productName;
            row.result = VerdictName(r.outcome.verdict, board->phase != Phase::kNotRun);
            row.seconds = board->seconds;
            row.bytesSent = r.outcome.bytesSent;
            row.rate = MeanRate(r.outcome);
            row.retries = r.outcome.blocksResent;
            row.endedBy = r.outcome.failingLine;
            rows.push_back(row);
        }
        // With --json standard output carries the events, so the table goes to standard error and
        // does not mix with them.
        std::FILE* out = options_.json ? stderr : stdout;
        std::fputs(("\n" + SummaryTableText(rows)).c_str(), out);
        std::fflush(out);
    }

    int ExitCode() const {
        int code = kExitOk;
        // A single board passes on its own exit code, such as kExitUsage for a refused package.
        // With several, one board without success makes the whole run kExitFailed.
        if (!options_.several && boards_.size() == 1) {
            code = boards_[0]->result.exitCode;
        } else {
            for (const auto& board : boards_) {
                if (board->result.outcome.verdict != RunVerdict::kSucceeded) {
                    code = kExitFailed;
                }
            }
        }
        // A failed record only replaces kExitOk; a more specific code from the board is kept.
        return recordFailed_ && code == kExitOk ? kExitFailed : code;
    }

    const UpgradeJob& job_;
    const StationOptions& options_;
    StationView view_;
    EventWriter events_;
    RecordFile record_;
    // Declared after the view and the event writer, so the boards, whose windows and notes point
    // to those, are destroyed before them.
    std::vector<std::unique_ptr<Board>> boards_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool recordFailed_ = false;
};

}  // namespace

// The station keeps references to the job and the options and pointers into targets, so all three
// must stay unchanged until this returns, which is after the last board's thread has been joined.
int RunStation(const UpgradeJob& job, const std::vector<UpgradeTarget>& targets,
               const StationOptions& options, const std::function<bool()>& stopRaised) {
    Station station(job, targets, options);
    return station.Run(stopRaised);
}

}  // namespace qxv::cli
