#pragma once
// What a running board looks like, for any face: its target, the step it is in, the bytes
// moved, the rate and the time left, and once it has ended how it ended. The terminal's
// live view, the JSON progress events and a board table all read it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "engines/run_outcome.h"

namespace qxv {

// What a slot waits for between two boards in continuous mode.
enum class SlotWait {
    kNone,       // it runs a board, or it is not in continuous mode
    kRemoval,    // the board that had its verdict is still there
    kNextBoard,  // the port's device is gone: the next board is to come
};

struct BoardRow {
    enum class State { kQueued, kRunning, kSucceeded, kFailed, kStopped, kNotRun };
    std::string label;
    State state = State::kQueued;
    std::string step;  // the step the board is in, or the one it failed in
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;   // 0 while unknown
    double rate = 0;          // bytes per second, 0 while unknown
    double secondsLeft = -1;  // negative while unknown
    double seconds = 0;       // how long the board took, once it has ended
    // Continuous mode: the slot's boards so far that succeeded and that did not, and what
    // the slot waits for between two boards.
    int boardsDone = 0;
    int boardsFailed = 0;
    SlotWait waiting = SlotWait::kNone;
};

// The rate over the last seconds of samples, and the time left at that rate. Before the
// first byte only the last sample counts, so the wait for the board does not drag down
// the rate of its first transfer.
class RateMeter {
  public:
    using Clock = std::chrono::steady_clock;
    // minSpanSeconds: how long the samples must span before there is a rate.
    explicit RateMeter(double minSpanSeconds = 0.5) : minSpan_(minSpanSeconds) {}
    void Add(Clock::time_point at, int64_t bytesDone);
    double Rate() const;  // bytes per second; 0 until the samples span minSpanSeconds
    // Seconds left for total bytes at the current rate; negative while unknown.
    double SecondsLeft(int64_t bytesDone, int64_t total) const;

  private:
    double minSpan_;
    std::deque<std::pair<Clock::time_point, int64_t>> history_;
};

// The mean rate of a board's run: the bytes it sent over the whole time it took, the span
// its duration covers, waits included (bytes per second; 0 when nothing was sent).
double MeanRate(const RunOutcome& outcome, double seconds);

// The row of a board that has ended: its verdict, the step it failed in, what it sent.
// bytesTotal: what its transfers were to carry (0 when never known).
BoardRow EndedRow(BoardRow row, const RunOutcome& outcome, int64_t bytesTotal, double seconds);

}  // namespace qxv
