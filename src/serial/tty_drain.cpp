/*
 * Waits for a tty's output to leave in two stages: it polls the kernel's queue count down to zero,
 * then issues the blocking drain. Polling comes first because it can give up when the count stops
 * falling. The loop reaches the count, the clock and the sleep only through the probe's callbacks,
 * which DrainTty binds to fd.
 */
#include "serial/tty_drain.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace qxv {

namespace {
constexpr int kMaxPauseMs = 50;
}  // namespace

int WaitForEmptyOutputQueue(const OutputQueueProbe& probe, uint32_t baudRate, int stallMs) {
    int lastCount = -1;
    int64_t lastProgress = probe.nowMs();
    for (;;) {
        int err = 0;
        const int count = probe.queued(err);
        if (count < 0) {
            // A device that cannot report a count passes as empty, so DrainTty still goes on to
            // its blocking drain.
            return err == ENOTTY || err == EINVAL ? 0 : err;
        }
        if (count == 0) {
            return 0;
        }
        const int64_t now = probe.nowMs();
        // Only a new lowest count restarts the stall clock, so stallMs limits time without
        // progress, not the whole wait.
        if (lastCount < 0 || count < lastCount) {
            lastCount = count;
            lastProgress = now;
        } else if (now - lastProgress >= stallMs) {
            return ETIMEDOUT;
        }
        // Ten bits a byte: the time the queue needs at this rate, in short steps.
        const int64_t needMs = baudRate > 0 ? int64_t{count} * 10000 / baudRate : kMaxPauseMs;
        // At 9600, 12 bytes give 12 ms and 96 give 100, cut to 50; 0 becomes 1.
        probe.pause(static_cast<int>(std::clamp<int64_t>(needMs, 1, kMaxPauseMs)));
    }
}

int DrainTty(int fd, uint32_t baudRate, int stallMs) {
    const OutputQueueProbe probe{
        [fd](int& err) {
            int count = 0;
            if (ioctl(fd, TIOCOUTQ, &count) != 0) {
                err = errno;
                return -1;
            }
            return count;
        },
        [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
        [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }};
    if (int err = WaitForEmptyOutputQueue(probe, baudRate, stallMs); err != 0) {
        return err;
    }
    // tcdrain: TCSBRK with a nonzero argument sends no break.
    while (ioctl(fd, TCSBRK, 1) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace qxv
