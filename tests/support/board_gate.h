#pragma once
// Parts the window rigs share: a sleeper whose pauses take no time, a gate that holds
// simulated boards at a chosen block, and the bytes of a module.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/sleeper.h"

namespace qxv::test {

// Pauses take no time; waits for input from the board still block until bytes come.
class NoPauseSleeper final : public Sleeper {
  public:
    void SleepMs(int) override {}
    int WaitLimitMs(int ms) override { return ms; }
};

// Holds every board that arrives until it is opened.
class Gate {
  public:
    void Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        wake_.wait(lock, [this] { return open_; });
    }
    int Arrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }
    bool Reached() { return Arrived() > 0; }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        wake_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int arrived_ = 0;
    bool open_ = false;
};

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return v;
}

}  // namespace qxv::test
