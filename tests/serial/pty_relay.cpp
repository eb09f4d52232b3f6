#include "pty_relay.h"

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>

namespace qxv::test {

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One direction of the line: bytes queue up as the sender writes them and leave one
// byte time apart, never earlier than they came.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<uint8_t> queue;
    int64_t headDueNs = 0;   // when the byte at the head has fully crossed the line
    int64_t lineFreeNs = 0;  // when the last byte sent has fully crossed the line
    // Frame tracking (a to b only): bytes left in the current frame.
    int frameLeft = 0;
};

}  // namespace

PtyRelay::PtyRelay(PtyPort& a, PtyPort& b, uint32_t baudRate, int latencyUs)
    : PtyRelay(a.MasterFd(), b.MasterFd(), baudRate, latencyUs) {}

PtyRelay::PtyRelay(int aFd, int bFd, uint32_t baudRate, int latencyUs)
    : aFd_(aFd),
      bFd_(bFd),
      byteNs_(baudRate == 0 ? 0 : 10'000'000'000LL / baudRate),
      latencyNs_(static_cast<int64_t>(latencyUs) * 1000) {
    thread_ = std::thread([this] { Run(); });
}

PtyRelay::~PtyRelay() {
    Stop();
}

void PtyRelay::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

PtyRelay::Marks PtyRelay::GetMarks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return marks_;
}

void PtyRelay::Run() {
    // Wake-ups on time to the microsecond rather than the default 50: the pace is set by
    // the byte times, not by when the timer gets round to it.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    // Bytes are handed on in runs (a receive FIFO's worth, about 1 ms of line), each as
    // soon as its last byte has crossed; the last byte of what is queued is never held
    // back, so a frame's end and a lone answer arrive exactly when they have crossed.
    const size_t runBytes =
        byteNs_ > 0 ? static_cast<size_t>(std::max<int64_t>(1, 1'000'000 / byteNs_)) : 1;
    Direction dirs[2];
    dirs[0].from = aFd_;
    dirs[0].to = bFd_;
    dirs[1].from = bFd_;
    dirs[1].to = aFd_;
    uint8_t buffer[4096];

    while (!stop_.load()) {
        const int64_t now = NowNs();
        // Deliver what has crossed the line by now.
        for (int d = 0; d < 2; ++d) {
            Direction& dir = dirs[d];
            size_t due = 0;
            int64_t due_end = dir.headDueNs;
            while (due < dir.queue.size() && due_end <= now) {
                ++due;
                due_end += byteNs_;
            }
            if (due == 0) {
                continue;
            }
            uint8_t out[4096];
            due = std::min(due, sizeof out);
            for (size_t i = 0; i < due; ++i) {
                out[i] = dir.queue[i];
            }
            ssize_t n = write(dir.to, out, due);
            if (n <= 0) {
                continue;  // the receiver is not reading yet; try again
            }
            if (d == 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                marks_.bytesAtoB += static_cast<uint64_t>(n);
                for (ssize_t i = 0; i < n; ++i) {
                    const int64_t lineStart = dir.headDueNs + i * byteNs_ - byteNs_;
                    if (dir.frameLeft > 0) {
                        --dir.frameLeft;
                    } else if (out[i] == 0x02 || out[i] == 0x01) {
                        dir.frameLeft = out[i] == 0x02 ? 1028 : 132;
                        if (marks_.firstBlockNs < 0) {
                            marks_.firstBlockNs = lineStart;
                        }
                    } else if (out[i] == 0x04 && marks_.firstBlockNs >= 0 && marks_.eotNs < 0) {
                        marks_.eotNs = lineStart;
                    }
                }
            } else {
                std::lock_guard<std::mutex> lock(mutex_);
                marks_.bytesBtoA += static_cast<uint64_t>(n);
            }
            dir.queue.erase(dir.queue.begin(), dir.queue.begin() + n);
            dir.lineFreeNs = dir.headDueNs + (n - 1) * byteNs_;
            dir.headDueNs = dir.lineFreeNs + byteNs_;
        }

        // Wait for input, or until the next byte is due.
        int64_t nextDue = -1;
        for (const Direction& dir : dirs) {
            if (dir.queue.empty()) {
                continue;
            }
            const size_t run = std::min(dir.queue.size(), runBytes);
            const int64_t due = dir.headDueNs + static_cast<int64_t>(run - 1) * byteNs_;
            if (nextDue < 0 || due < nextDue) {
                nextDue = due;
            }
        }
        pollfd pfds[2] = {{dirs[0].from, POLLIN, 0}, {dirs[1].from, POLLIN, 0}};
        const int64_t waitNs = nextDue < 0 ? 20'000'000 : std::max<int64_t>(nextDue - NowNs(), 0);
        timespec ts{static_cast<time_t>(waitNs / 1'000'000'000),
                    static_cast<long>(waitNs % 1'000'000'000)};
        if (ppoll(pfds, 2, &ts, nullptr) <= 0) {
            continue;
        }
        for (int d = 0; d < 2; ++d) {
            if ((pfds[d].revents & POLLIN) == 0) {
                continue;
            }
            ssize_t n = read(dirs[d].from, buffer, sizeof buffer);
            if (n <= 0) {
                continue;
            }
            Direction& dir = dirs[d];
            const int64_t arrived = NowNs();
            if (dir.queue.empty()) {
                dir.headDueNs = std::max(arrived + latencyNs_, dir.lineFreeNs) + byteNs_;
            }
            dir.queue.insert(dir.queue.end(), buffer, buffer + n);
        }
    }
}

}  // namespace qxv::test
