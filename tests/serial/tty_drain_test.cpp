// The bound on waiting for a tty's transmit queue to empty, on a clock that moves only
// when the wait pauses. A pseudo-terminal always reports an empty queue, so the loop is
// driven by a scripted count here.

#include "serial/tty_drain.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace qxv {
namespace {

constexpr int kStallMs = 10000;

struct QueueRow {
    const char* name;
    std::vector<int> counts;  // successive answers of the probe; the last one repeats
    int err;                  // errno that comes with a count of -1
    uint32_t baudRate;
    int result;
    int64_t minMs, maxMs;  // how long the wait took
    int firstPauseMs;      // 0: no pause at all
};

std::vector<int> Falling(int from) {
    std::vector<int> counts;
    for (int c = from; c >= 0; --c) {
        counts.push_back(c);
    }
    return counts;
}

void PrintTo(const QueueRow& row, std::ostream* os) {
    *os << row.name;
}

class OutputQueueWaitTest : public ::testing::TestWithParam<QueueRow> {};

TEST_P(OutputQueueWaitTest, EndsWhenEmptyAndGivesUpOnAStuckLine) {
    const QueueRow& row = GetParam();
    int64_t now = 0;
    size_t probes = 0;
    std::vector<int> pauses;
    const OutputQueueProbe probe{[&](int& err) {
                                     const int count =
                                         row.counts[std::min(probes++, row.counts.size() - 1)];
                                     err = count < 0 ? row.err : 0;
                                     return count;
                                 },
                                 [&](int ms) {
                                     pauses.push_back(ms);
                                     now += ms;
                                 },
                                 [&] { return now; }};

    EXPECT_EQ(WaitForEmptyOutputQueue(probe, row.baudRate, kStallMs), row.result);
    EXPECT_GE(now, row.minMs);
    EXPECT_LE(now, row.maxMs);
    if (row.firstPauseMs == 0) {
        EXPECT_TRUE(pauses.empty());
    } else {
        ASSERT_FALSE(pauses.empty());
        EXPECT_EQ(pauses.front(), row.firstPauseMs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputQueueWaitTest,
    ::testing::Values(
        QueueRow{"empty at once", {0}, 0, 9600, 0, 0, 0, 0},
        // A frame at 9600 needs 1072 ms: short steps, not one long sleep.
        QueueRow{"frame at 9600 drains", {1029, 500, 0}, 0, 9600, 0, 100, 100, 50},
        // At 921600 one pause the length of the frame.
        QueueRow{"frame at 921600 drains", {1029, 0}, 0, 921600, 0, 11, 11, 11},
        // 300 bytes leaving one by one take far longer than the guard, but never stall.
        QueueRow{"slow line that keeps moving", Falling(300), 0, 2400, 0, kStallMs, 20000, 50},
        QueueRow{"stuck line", {700}, 0, 9600, ETIMEDOUT, kStallMs, kStallMs + 50, 50},
        QueueRow{"stuck after some progress",
                 {700, 600},
                 0,
                 9600,
                 ETIMEDOUT,
                 kStallMs + 50,
                 kStallMs + 100,
                 50},
        QueueRow{"device without a count", {-1}, ENOTTY, 9600, 0, 0, 0, 0},
        QueueRow{"device gone", {-1}, EIO, 9600, EIO, 0, 0, 0}),
    [](const ::testing::TestParamInfo<QueueRow>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

}  // namespace
}  // namespace qxv
