#pragma once
// A thread with its own small message queue: posted messages are handled in order on
// the thread, as a framework thread with a message loop does.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace qxv {

// A class derived from it must end the thread (PostQuit, then Join) at the start of its
// own destructor: the thread runs the derived class's code until it ends.
class WorkerThread {
  public:
    WorkerThread() = default;
    virtual ~WorkerThread();  // posts quit and joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; returns once InitInstance has run and the queue takes messages.
    // False when the thread cannot be created, already exists, or InitInstance fails.
    bool CreateThread();
    void PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam = 0);
    void PostQuit();  // handled after the messages already queued
    bool IsFinished() const { return finished_.load(); }  // the thread has ended
    // Waits for the thread to end. Safe to call more than once, from any thread but
    // the worker's own (where it does nothing).
    void Join();

  protected:
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
    virtual void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;

  private:
    struct Message {
        bool quit;
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    void Run();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Message> queue_;
    std::atomic<bool> finished_{false};
    std::mutex joinMutex_;
};

}  // namespace qxv
