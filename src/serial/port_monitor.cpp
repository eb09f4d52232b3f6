/*
 * Counts device changes and passes each one to a listener and to waiting threads. Report runs the
 * listener first, then raises the counter and wakes the waiters. The counter and the stop flag
 * share one mutex; the listener is called under another, so it may call Changes but not
 * SetListener.
 */
#include "serial/port_monitor.h"

namespace qxv {

void PortMonitor::SetListener(Listener listener) {
    const std::lock_guard<std::mutex> lock(listenerMutex_);
    listener_ = std::move(listener);
}

uint64_t PortMonitor::Changes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
}

uint64_t PortMonitor::WaitForChange(uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Comparing counts catches a change made before the wait began: with seen 3 and the counter at
    // 4, this returns at once.
    changed_.wait(lock, [&] { return stopped_ || changes_ > seen; });
    return changes_;
}

void PortMonitor::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
    }
    changed_.notify_all();
    WakeBackend();
}

bool PortMonitor::Stopped() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void PortMonitor::Report(const PortChange& change) {
    {
        const std::lock_guard<std::mutex> lock(listenerMutex_);
        if (listener_) {
            listener_(change);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++changes_;
    }
    changed_.notify_all();
}

}  // namespace qxv
