#include "serial/output_queue_wait.h"

#include <algorithm>
#include <cerrno>

namespace qxv {

namespace {
constexpr int kMaxPauseMs = 50;
}  // namespace

int WaitForEmptyOutputQueue(const OutputQueueProbe& probe, uint32_t baudRate, int stallMs) {
    int lastCount = -1;
    int64_t lastProgress = 0;  // set at the first count that is not 0
    for (;;) {
        int err = 0;
        const int count = probe.queued(err);
        if (count < 0) {
            return err == ENOTTY || err == EINVAL ? 0 : err;
        }
        if (count == 0) {
            return 0;
        }
        const int64_t now = probe.nowMs();
        if (lastCount < 0 || count < lastCount) {
            lastCount = count;
            lastProgress = now;
        } else if (now - lastProgress >= stallMs) {
            return ETIMEDOUT;
        }
        // Ten bits a byte: the time the queue needs at this rate, in short steps.
        const int64_t needMs = baudRate > 0 ? int64_t{count} * 10000 / baudRate : kMaxPauseMs;
        probe.pause(static_cast<int>(std::clamp<int64_t>(needMs, 1, kMaxPauseMs)));
    }
}

}  // namespace qxv
