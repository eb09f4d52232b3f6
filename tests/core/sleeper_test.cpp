// Pauses that one budget counts run to deadlines: each ends its length after the end of
// the one before, whatever the time between them.

#include "core/sleeper.h"

#include <gtest/gtest.h>

#include <vector>

namespace qxv {
namespace {

// Records the deadlines it is asked to sleep to, and sleeps not at all.
class DeadlineRecorder final : public Sleeper {
  public:
    void SleepMs(int ms) override { plain.push_back(ms); }
    void SleepUntil(SteadyTime due, int ms) override {
        dues.push_back(due);
        lengths.push_back(ms);
    }
    std::vector<SteadyTime> dues;
    std::vector<int> lengths;
    std::vector<int> plain;
};

TEST(SleepRun, PausesEndTheirLengthAfterTheOneBeforeUntilTheRunRestarts) {
    using std::chrono::milliseconds;
    DeadlineRecorder recorder;
    ScopedSleeper scoped(recorder);
    SleepRun run;
    const SteadyTime before = std::chrono::steady_clock::now();
    // The recorder returns at once, so the run stays ahead of the clock: every deadline
    // is the one before plus the pause, not "now" plus the pause.
    for (int ms : {10, 10, 5, 1000}) {
        run.Sleep(ms);
    }
    ASSERT_EQ(recorder.dues.size(), 4u);
    EXPECT_GE(recorder.dues[0], before + milliseconds(10));
    EXPECT_EQ(recorder.dues[1] - recorder.dues[0], milliseconds(10));
    EXPECT_EQ(recorder.dues[2] - recorder.dues[1], milliseconds(5));
    EXPECT_EQ(recorder.dues[3] - recorder.dues[2], milliseconds(1000));
    EXPECT_EQ(recorder.lengths, (std::vector<int>{10, 10, 5, 1000}));
    EXPECT_TRUE(recorder.plain.empty());

    // After a restart (input came) the next pause starts from its own time.
    run.Restart();
    const SteadyTime restarted = std::chrono::steady_clock::now();
    run.Sleep(10);
    EXPECT_GE(recorder.dues[4], restarted + milliseconds(10));
    EXPECT_LT(recorder.dues[4], recorder.dues[3]);
}

TEST(SleepRun, SleepersThatDoNotPaceByTheClockCountThePausesAsBefore) {
    InstantSleeper instant;
    ScopedSleeper scoped(instant);
    SleepRun run;
    for (int i = 0; i < 400; ++i) {
        run.Sleep(10);
    }
    EXPECT_EQ(instant.TotalMs(), 4000);
    EXPECT_EQ(instant.Calls(), 400);
}

}  // namespace
}  // namespace qxv
