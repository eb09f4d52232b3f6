/*
 * Calls a function at regular times on a thread of its own until it is told to stop. Start
 * launches the thread, which sleeps on a condition variable until the next due time or until Stop
 * sets the flag and wakes it. The mutex guards the flag and the thread handle, and is not held
 * during the callback.
 */
#include "engines/periodic_timer.h"

#include <system_error>

namespace qxv {

PeriodicTimer::PeriodicTimer(Callback callback, std::chrono::milliseconds dueTime,
                             std::chrono::milliseconds period)
    : callback_(std::move(callback)), dueTime_(dueTime), period_(period) {}

PeriodicTimer::~PeriodicTimer() {
    Stop();
}

bool PeriodicTimer::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing clears stopping_, so a stopped timer cannot be started again.
    if (thread_.joinable() || stopping_) {
        return false;
    }
    try {
        thread_ = std::thread(&PeriodicTimer::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void PeriodicTimer::Stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Moved out under the lock but joined without it, because Run needs the mutex to see the
        // flag. A second Stop finds nothing to join.
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void PeriodicTimer::Run() {
    // Due times are fixed on a steady schedule, so a slow callback does not make the
    // following ones drift.
    auto due = std::chrono::steady_clock::now() + dueTime_;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) {
            return;
        }
        lock.unlock();
        callback_();
        lock.lock();
        due += period_;
        const auto now = std::chrono::steady_clock::now();
        // Missed beats are dropped: with a 100 ms period, a callback running from 100 to 350 is
        // next due at 350, not at 200.
        if (due < now) {
            due = now;
        }
    }
}

}  // namespace qxv
