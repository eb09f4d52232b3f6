/*
 * Keeps the process-wide sleeper in an atomic pointer and works out the due times for runs of
 * pauses.
 */
#include "core/sleeper.h"

#include <thread>

namespace qxv {

namespace {
RealSleeper gRealSleeper;
std::atomic<Sleeper*> gSleeper{&gRealSleeper};
}  // namespace

Sleeper& CurrentSleeper() {
    return *gSleeper.load();
}

void SetSleeper(Sleeper* sleeper) {
    gSleeper.store(sleeper != nullptr ? sleeper : &gRealSleeper);
}

void RealSleeper::SleepMs(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void RealSleeper::SleepUntil(SteadyTime due, int ms) {
    if (ms > 0) {
        std::this_thread::sleep_until(due);
    }
}

void InstantSleeper::SleepMs(int ms) {
    total_ += ms;
    ++calls_;
    std::this_thread::yield();
}

SteadyTime SleepRun::NextDue(int ms, int count) {
    const auto pause = std::chrono::milliseconds(ms > 0 ? ms : 0);
    const SteadyTime now = std::chrono::steady_clock::now();
    // With due_ at 100 and a pause of 10, a call at 103 returns 110; a call at 111 is too late and
    // starts again, returning 121.
    if (!running_ || now > due_ + pause) {
        due_ = now;
        running_ = true;
    }
    due_ += pause * (count > 0 ? count : 0);
    return due_;
}

}  // namespace qxv
