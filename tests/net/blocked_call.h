#pragma once
// Runs a call on another thread and hands back its future once the call blocks in the
// kernel, so that a test can act (Disconnect) on a call that is really waiting.

#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace qxv::test {

// Waits (bounded) until thread tid sleeps in the kernel. Reaching the bound only weakens
// the test, never fails it.
inline void WaitUntilAsleep(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    for (int i = 0; i < 200000; ++i) {
        std::ifstream in(path);
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') {
            return;
        }
        std::this_thread::yield();
    }
}

template <typename Call>
auto StartBlocked(Call call) {
    auto started = std::make_shared<std::promise<pid_t>>();
    auto tid = started->get_future();
    auto result = std::async(std::launch::async, [call, started] {
        started->set_value(gettid());
        return call();
    });
    WaitUntilAsleep(tid.get());
    return result;
}

}  // namespace qxv::test
