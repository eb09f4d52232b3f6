/*
 * Runs a thread that takes messages one at a time from a locked queue and hands them to
 * OnThreadMessage. CreateThread waits until InitInstance has run on the new thread and returns its
 * result. A quit is an entry in the same queue, so earlier messages are handled first and later
 * ones are never handled. ExitInstance runs on the thread in both cases, after the loop or after a
 * failed InitInstance.
 */
#include "engines/worker_thread.h"

#include <future>
#include <system_error>

namespace qxv {

WorkerThread::~WorkerThread() {
    PostQuit();
    Join();
}

bool WorkerThread::CreateThread() {
    // finished_ is tested as well because a joined thread is no longer joinable: an object runs
    // one thread in its life.
    if (thread_.joinable() || finished_.load()) {
        return false;
    }
    std::promise<bool> ready;
    std::future<bool> initialised = ready.get_future();
    try {
        thread_ = std::thread([this, &ready] {
            const bool ok = InitInstance();
            ready.set_value(ok);
            if (ok) {
                Run();
            } else {
                ExitInstance();
            }
            finished_ = true;
        });
    } catch (const std::system_error&) {
        return false;
    }
    return initialised.get();
}

void WorkerThread::PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({false, message, wParam, lParam});
    }
    wake_.notify_one();
}

void WorkerThread::PostQuit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({true, 0, 0, 0});
    }
    wake_.notify_one();
}

void WorkerThread::Join() {
    std::lock_guard<std::mutex> lock(joinMutex_);
    // A thread that joined itself would wait for its own end.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void WorkerThread::Run() {
    for (;;) {
        Message m;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty(); });
            m = queue_.front();
            queue_.pop_front();
        }
        if (m.quit) {
            break;
        }
        // Called with the lock released, so a handler can post to its own queue without a
        // deadlock.
        OnThreadMessage(m.message, m.wParam, m.lParam);
    }
    ExitInstance();
}

}  // namespace qxv
