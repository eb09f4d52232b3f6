// The progress follower's periodic timer: stopping it waits for a callback that runs.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "engines/periodic_timer.h"
#include "engines/slave_fixture.h"

namespace qxv::test {
namespace {

TEST(SlaveProgressTimer, StopWaitsForTheRunningCallback) {
    std::atomic<bool> entered{false};
    std::atomic<bool> callbackDone{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto timer = std::make_unique<PeriodicTimer>([&] {
        if (entered.exchange(true)) {
            return;
        }
        released.wait();
        callbackDone = true;
    });
    ASSERT_TRUE(timer->Start());
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }, 10000));

    std::atomic<bool> doneWhenStopReturned{false};
    std::thread stopper([&] {
        timer.reset();  // deleting the timer stops it
        doneWhenStopReturned = callbackDone.load();
    });
    // Give a timer that does not wait the chance to return early; a correct one is
    // unaffected by how long this takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
    stopper.join();
    EXPECT_TRUE(doneWhenStopReturned.load());
}

}  // namespace
}  // namespace qxv::test
