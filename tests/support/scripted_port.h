#pragma once
// A port for a slot's wait that follows a script: each slice of the wait is one step
// (what the name stands for, what the board sent), so a test of the wait does not depend
// on how fast the slices pass.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "session/slot_waiter.h"

namespace qxv::test {

// One slice: the name's identity (empty: gone), what the board sent, whether the device
// hung up.
struct Step {
    std::string identity;
    std::string heard;
    bool hungUp = false;
};

class ScriptedPort final : public PortPresence {
  public:
    explicit ScriptedPort(std::vector<Step> steps) : steps_(std::move(steps)) {}
    // Called (on the waiting thread) once the script has run out; the identity then
    // stays the last step's.
    std::function<void()> onEnd;

    // The first call is the wait's look at the board that had its verdict: steps_[0].
    std::string Identity(const std::string&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (at_ >= steps_.size()) {
            if (onEnd) {
                onEnd();  // nothing more happens on this port
            }
            return steps_.back().identity;
        }
        current_ = steps_[at_++];
        return current_.identity;
    }
    bool Opens(const std::string&) override { return true; }
    bool Listen(const std::string&, int32_t rate) override {
        rate_ = rate;
        ++listens_;
        return true;
    }
    int Heard(uint8_t* buffer, uint32_t capacity) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_.hungUp) {
            return -1;
        }
        const size_t n = std::min<size_t>(capacity, current_.heard.size());
        std::copy(current_.heard.begin(), current_.heard.begin() + n, buffer);
        current_.heard.clear();
        return static_cast<int>(n);
    }
    void EndListening() override { ++ends_; }

    size_t StepsTaken() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return at_;
    }
    std::atomic<int> listens_{0};
    std::atomic<int> ends_{0};
    std::atomic<int32_t> rate_{0};

  private:
    mutable std::mutex mutex_;
    std::vector<Step> steps_;
    size_t at_ = 0;
    Step current_;
};

}  // namespace qxv::test
