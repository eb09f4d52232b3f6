#pragma once
// A periodic timer on a thread of its own: the callback is first due 100 ms after
// Start, then every 100 ms. Destroying the timer (or Stop) waits until a callback
// that is running has returned, so the callback's context may be destroyed right
// after.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qxv {

class PeriodicTimer {
  public:
    using Callback = std::function<void()>;

    explicit PeriodicTimer(Callback callback,
                           std::chrono::milliseconds dueTime = std::chrono::milliseconds(100),
                           std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~PeriodicTimer();  // Stop
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts the timer thread; false when the thread cannot be created or it already runs.
    bool Start();
    // Ends the timer and waits for a running callback. Must not be called from the
    // callback itself. Safe to call more than once.
    void Stop();

  private:
    void Run();

    Callback callback_;
    std::chrono::milliseconds dueTime_;
    std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qxv
