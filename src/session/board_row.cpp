/*
 * Turns timed byte counts into a rate and time left while a board runs, and a finished run's
 * outcome into its last row, whose rate is the mean over the whole run.
 */
#include "session/board_row.h"

#include <algorithm>

namespace qxv {

namespace {

constexpr auto kRateWindow = std::chrono::milliseconds(3000);  // the rate's look-back

}  // namespace

void RateMeter::Add(Clock::time_point at, int64_t bytesDone) {
    history_.emplace_back(at, bytesDone);
    // Two samples stay even when older than the window, so sparse updates still give a rate. Byte
    // counts 0, 0, 500 become 0, 500: the span starts at the last zero.
    while (history_.size() > 2 && (at - history_.front().first > kRateWindow ||
                                   (history_.front().second == 0 && history_[1].second == 0))) {
        history_.pop_front();
    }
}

double RateMeter::Rate() const {
    if (history_.size() < 2) {
        return 0;
    }
    const double span =
        std::chrono::duration<double>(history_.back().first - history_.front().first).count();
    const int64_t moved = history_.back().second - history_.front().second;
    // A minSpan_ of 0 would let two samples with equal times through, hence the separate test
    // before dividing.
    return span > 0 && span >= minSpan_ && moved > 0 ? moved / span : 0;
}

double RateMeter::SecondsLeft(int64_t bytesDone, int64_t total) const {
    const double rate = Rate();
    // Clamped because a negative result means unknown.
    return rate > 0 && total > 0 ? std::max<int64_t>(0, total - bytesDone) / rate : -1;
}

double MeanRate(const RunOutcome& outcome, double seconds) {
    return seconds > 0 && outcome.bytesSent > 0 ? outcome.bytesSent / seconds : 0;
}

BoardRow EndedRow(BoardRow row, const RunOutcome& outcome, int64_t bytesTotal, double seconds) {
    row.state = outcome.verdict == RunVerdict::kSucceeded ? BoardRow::State::kSucceeded
                : outcome.verdict == RunVerdict::kStopped ? BoardRow::State::kStopped
                                                          : BoardRow::State::kFailed;
    row.step = outcome.failedStep == RunStep::kNone ? "" : RunStepName(outcome.failedStep);
    row.bytesDone = outcome.bytesSent;
    // Without a known total, done equals total even after a failure.
    row.bytesTotal = bytesTotal > 0 ? bytesTotal : outcome.bytesSent;
    row.rate = MeanRate(outcome, seconds);
    row.seconds = seconds;
    return row;
}

}  // namespace qxv
