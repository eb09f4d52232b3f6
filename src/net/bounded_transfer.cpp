#include "net/bounded_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/sleeper.h"

namespace qxv {

namespace {

constexpr int kSliceMs = 10;

// One slice of a bounded wait: call(limit) may block for what the sleeper allows of the
// slice; when it brings nothing (0), the sleeper takes the rest. Sets *counted to the
// milliseconds the slice costs the budget.
template <typename Call>
int RunSlice(Call call, int* counted) {
    using Clock = std::chrono::steady_clock;
    Sleeper& sleeper = CurrentSleeper();
    const int limit = std::clamp(sleeper.WaitLimitMs(kSliceMs), 0, kSliceMs);
    const auto begin = Clock::now();
    const int result = call(limit);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    const int waited = static_cast<int>(std::clamp<int64_t>(elapsed, 0, limit));
    if (result != 0) {
        *counted = waited;
        return result;
    }
    if (kSliceMs > waited) {
        sleeper.SleepMs(kSliceMs - waited);
    }
    *counted = kSliceMs;
    return result;
}

}  // namespace

int ReceiveWhole(CSocketComm& link, void* buffer, int size, int budgetMs) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int got = 0;
    int left = budgetMs;
    while (got < size && left > 0) {
        int counted = 0;
        const int n = RunSlice(
            [&](int limit) { return link.Receive(bytes + got, size - got, limit); }, &counted);
        if (n < 0) {
            break;
        }
        got += n;
        left -= counted;
    }
    return got;
}

int SendWhole(CSocketComm& link, const void* data, int length, int stallMs) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int sent = 0;
    int left = stallMs;
    while (sent < length && left > 0) {
        int counted = 0;
        const int n = RunSlice(
            [&](int limit) { return link.Send(bytes + sent, length - sent, limit); }, &counted);
        // Send also gives 0 when there is no connection any more.
        if (n < 0 || (n == 0 && !link.IsConnected())) {
            break;
        }
        if (n > 0) {
            sent += n;
            left = stallMs;
        } else {
            left -= counted;
        }
    }
    return sent;
}

bool WaitAcknowledged(CSocketComm& link, int stallMs) {
    int left = stallMs;
    int last = -1;
    for (;;) {
        const int queued = link.UnacknowledgedBytes();
        if (queued <= 0) {
            return queued == 0;
        }
        if (last < 0 || queued < last) {
            last = queued;
            left = stallMs;
        }
        if (left <= 0) {
            return false;
        }
        CurrentSleeper().SleepMs(kSliceMs);
        left -= kSliceMs;
    }
}

}  // namespace qxv
