#include "core/sleeper.h"

#include <chrono>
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

void InstantSleeper::SleepMs(int ms) {
    total_ += ms;
    ++calls_;
    std::this_thread::yield();
}

}  // namespace qxv
