// A slot's wait for its next board, against a scripted port: each slice of the wait is
// one step of the script (what the name stands for, what the board sent), so no case
// depends on how fast the slices pass. When the script runs out the wait is stopped.

#include "session/slot_waiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_port.h"

namespace qxv {
namespace {

using namespace std::chrono_literals;
using test::ScriptedPort;
using test::Step;

struct WaitCase {
    const char* name;
    std::vector<Step> steps;
    bool next;                     // a next board was found
    std::vector<SlotWait> states;  // what the slot waited for, in order
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

// The power-off gap is 3 slices here.
const Step kQuiet = {"A", ""};
const std::string kBanner = "\r\nQuelLis Updating\r\n";

const WaitCase kCases[] = {
    // The upgraded board stays and restarts on its own: its banner follows the verdict
    // without a silence, so it is the same board, however often it prints it.
    {"BoardStaysAndRestartsWithoutAGap",
     {{"A", ""},
      {"A", "reboot"},
      {"A", kBanner},
      kQuiet,
      {"A", "app output"},
      kQuiet,
      kQuiet,
      {"A", "more"},
      {"A", kBanner}},
     false,
     {SlotWait::kRemoval}},
    // Behind an adapter that stays: the line silent for the gap, then the banner.
    {"PowerCycleBehindTheSameAdapter",
     {{"A", ""}, {"A", "app output"}, kQuiet, kQuiet, kQuiet, {"A", "\r\nU-Boot"}, {"A", kBanner}},
     true,
     {SlotWait::kRemoval}},
    // Output after the gap that is no power-up (the board's normal output) starts nothing.
    {"OutputAfterTheGapWithoutBootWords",
     {{"A", ""}, kQuiet, kQuiet, kQuiet, {"A", "$GPGGA,..."}, kQuiet},
     false,
     {SlotWait::kRemoval}},
    // The adapter re-plugged: the name goes, then stands for a device again.
    {"DeviceGoneAndBack",
     {{"A", ""}, kQuiet, {"", ""}, {"", ""}, {"B", ""}},
     true,
     {SlotWait::kRemoval, SlotWait::kNextBoard}},
    // Back under the same node before a slice saw it gone: the link is new, so is the board.
    {"NameStandsForAnotherDevice", {{"A", ""}, {"B", ""}}, true, {SlotWait::kRemoval}},
    // The line hung up under the listener: the device has gone.
    {"HangUpWhileListening",
     {{"A", ""}, {"A", "", true}, {"", ""}, {"C", ""}},
     true,
     {SlotWait::kRemoval, SlotWait::kNextBoard}},
    // Nothing behind the name when the wait begins (the board failed to open).
    {"NothingThereAtTheStart", {{"", ""}, {"", ""}, {"D", ""}}, true, {SlotWait::kNextBoard}},
};

class SlotWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SlotWaits, TakesANewBoardOnlyForAReplugOrAPowerUp) {
    const WaitCase& c = GetParam();
    ScriptedPort port(c.steps);
    SlotWaiterOptions options;
    options.slice = 1ms;
    options.powerOffGap = 3ms;
    SlotWaiter waiter(port, options);
    port.onEnd = [&waiter] { waiter.Stop(); };
    std::vector<SlotWait> states;
    const bool next = waiter.AwaitNextBoard("ttyUSB0", 230400, PowerUpWords(kFamilySlave),
                                            [&states](SlotWait wait) { states.push_back(wait); });
    EXPECT_EQ(next, c.next);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), SlotWait::kNone);  // the wait's end is told too
    states.pop_back();
    EXPECT_EQ(states, c.states);
    // Every step was looked at: the end is not a slice cut short.
    EXPECT_EQ(port.StepsTaken(), c.steps.size());
    EXPECT_EQ(port.listens_, port.ends_);  // the port is never left open
}

INSTANTIATE_TEST_SUITE_P(Table, SlotWaits, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A port monitor's nudge makes the waiter look at once: with slices of an hour, only
// nudges move the wait on.
TEST(SlotWaiter, ANudgeLooksAtThePortAtOnce) {
    ScriptedPort port({{"A", ""}, {"", ""}, {"B", ""}});
    SlotWaiterOptions options;
    options.slice = std::chrono::hours(1);
    SlotWaiter waiter(port, options);
    std::atomic<bool> over{false};
    std::thread monitor([&] {
        while (!over.load()) {
            waiter.Nudge();
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(waiter.AwaitNextBoard("ttyUSB0", 0, {}, [](SlotWait) {}));
    over.store(true);
    monitor.join();
    EXPECT_EQ(port.StepsTaken(), 3u);
    EXPECT_EQ(port.listens_, 0);  // no boot words: nothing to listen for
}

TEST(SlotWaiter, AStopEndsAWaitAtOnceAndTheWordsAreTheEngines) {
    struct Forever final : PortPresence {
        std::string Identity(const std::string&) override { return "A"; }
        bool Opens(const std::string&) override { return true; }
        bool Listen(const std::string&, int32_t) override { return false; }
        int Heard(uint8_t*, uint32_t) override { return 0; }
        void EndListening() override {}
    } port;
    SlotWaiterOptions options;
    options.slice = std::chrono::hours(1);  // only the stop can end it
    SlotWaiter waiter(port, options);
    std::atomic<bool> waiting{false};
    std::thread stopper([&] {
        while (!waiting.load()) {
            std::this_thread::yield();
        }
        waiter.Stop();
    });
    EXPECT_FALSE(waiter.AwaitNextBoard(
        "ttyUSB0", 0, {"10C"}, [&](SlotWait wait) { waiting.store(wait == SlotWait::kRemoval); }));
    stopper.join();

    EXPECT_EQ(PowerUpWords(kFamilyMaster), std::vector<std::string>{"10C"});
    EXPECT_EQ(PowerUpWords(kFamilySlave),
              (std::vector<std::string>{"QuelLis Updating", "MX35 U-Boot"}));
    ProductInfo product;
    product.family = kFamilySlave;
    product.commBaud = 9600;
    product.downloadBaud = 460800;
    EXPECT_EQ(PowerUpRate(product), 460800);
    product.family = kFamilyMaster;
    EXPECT_EQ(PowerUpRate(product), 9600);
    EXPECT_EQ(SlotWaitText(SlotWait::kRemoval).english, "waiting for the board to be removed");
    EXPECT_EQ(SlotWaitText(SlotWait::kNextBoard).chinese, "等待下一块板卡");
}

}  // namespace
}  // namespace qxv
