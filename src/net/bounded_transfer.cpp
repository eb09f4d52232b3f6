#include "net/bounded_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/sleeper.h"

namespace qxv {

namespace {

constexpr int kSliceMs = 10;
// The wait for acknowledgements looks again after this at first, so that the end of a
// fast transfer is seen at once; the steps grow to a slice while nothing changes.
constexpr int kFirstAckStepMs = 1;

using Clock = std::chrono::steady_clock;

// One wait of at most ms: call(limit) blocks on the socket for what the sleeper allows
// of ms and returns nonzero when something happened. When nothing did, the sleeper
// takes the part of ms the call was not allowed to block, so a test's sleeper counts
// the whole ms. Sets *counted to the milliseconds the wait costs a budget.
template <typename Call>
int WaitSlice(int ms, Call call, int* counted) {
    Sleeper& sleeper = CurrentSleeper();
    const int limit = std::clamp(sleeper.WaitLimitMs(ms), 0, ms);
    const auto begin = Clock::now();
    const int result = call(limit);
    const auto elapsedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
    const int waited = static_cast<int>(std::clamp<int64_t>(elapsedUs / 1000, 0, limit));
    if (result != 0) {
        *counted = waited;
    } else if (limit < ms) {
        sleeper.SleepMs(ms - limit);
        *counted = ms;
    } else if (elapsedUs * 2 < int64_t{limit} * 1000) {
        // The socket said ready, yet nothing came of it (a send the system turned down
        // for want of memory): pause briefly rather than spin.
        sleeper.SleepMs(1);
        *counted = waited + 1;
    } else {
        *counted = std::max(waited, 1);
    }
    return result;
}

}  // namespace

int ReceiveWhole(CSocketComm& link, void* buffer, int size, int budgetMs) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int got = 0;
    int left = budgetMs;
    while (got < size && left > 0) {
        int counted = 0;
        const int n = WaitSlice(
            kSliceMs, [&](int limit) { return link.Receive(bytes + got, size - got, limit); },
            &counted);
        if (n < 0) {
            break;
        }
        got += n;
        left -= counted;
    }
    return got;
}

int SendWhole(CSocketComm& link, const void* data, int length, int stallMs, LinkWait* end) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int sent = 0;
    int left = stallMs;
    LinkWait how = LinkWait::kDone;
    while (sent < length) {
        if (left <= 0) {
            how = LinkWait::kTimedOut;
            break;
        }
        // Most sends find room at once; the wait on the socket is only for a full one.
        int counted = 0;
        int n = link.Send(bytes + sent, length - sent, 0);
        if (n == 0 && link.IsConnected()) {
            n = WaitSlice(
                kSliceMs, [&](int limit) { return link.Send(bytes + sent, length - sent, limit); },
                &counted);
        }
        // Send also gives 0 when there is no connection any more.
        if (n < 0 || (n == 0 && !link.IsConnected())) {
            how = LinkWait::kFailed;
            break;
        }
        if (n > 0) {
            sent += n;
            left = stallMs;
        } else {
            left -= counted;
        }
    }
    if (end != nullptr) {
        *end = how;
    }
    return sent;
}

bool WaitAcknowledged(CSocketComm& link, int stallMs, LinkWait* end) {
    int left = stallMs;
    int last = -1;
    int step = kFirstAckStepMs;
    bool peerEnded = false;
    LinkWait how = LinkWait::kDone;
    for (;;) {
        const int queued = link.UnacknowledgedBytes();
        if (queued <= 0) {
            how = queued == 0 ? LinkWait::kDone : LinkWait::kFailed;
            break;
        }
        if (last < 0 || queued < last) {
            last = queued;
            left = stallMs;
            step = kFirstAckStepMs;
        }
        if (left <= 0) {
            how = LinkWait::kTimedOut;
            break;
        }
        int counted = 0;
        if (peerEnded) {
            // A closed side reads as ready for ever: only the sleeper can pace this.
            CurrentSleeper().SleepMs(step);
            counted = step;
        } else {
            // Wakes at once on a reset or a close; the next look tells which.
            peerEnded =
                WaitSlice(
                    step,
                    [&](int limit) {
                        return link.WaitPeerEnd(limit) == CSocketComm::PeerEnd::kStillOpen ? 0 : 1;
                    },
                    &counted) != 0;
        }
        left -= counted;
        step = std::min(step * 2, kSliceMs);
    }
    if (end != nullptr) {
        *end = how;
    }
    return how == LinkWait::kDone;
}

bool HalfCloseWithGrace(CSocketComm& link, int graceMs) {
    if (!link.ShutdownSend()) {
        return false;
    }
    CSocketComm::PeerEnd state = CSocketComm::PeerEnd::kStillOpen;
    int counted = 0;
    WaitSlice(
        graceMs,
        [&](int limit) {
            state = link.WaitPeerEnd(limit);
            return state == CSocketComm::PeerEnd::kStillOpen ? 0 : 1;
        },
        &counted);
    return state != CSocketComm::PeerEnd::kFailed;
}

LinkWait HalfCloseAwaitingClose(CSocketComm& link, int budgetMs) {
    if (!link.ShutdownSend()) {
        return LinkWait::kFailed;
    }
    int left = budgetMs;
    while (left > 0) {
        CSocketComm::PeerEnd state = CSocketComm::PeerEnd::kStillOpen;
        int counted = 0;
        WaitSlice(
            std::min(kSliceMs, left),
            [&](int limit) {
                state = link.WaitPeerEnd(limit);
                return state == CSocketComm::PeerEnd::kStillOpen ? 0 : 1;
            },
            &counted);
        if (state != CSocketComm::PeerEnd::kStillOpen) {
            return state == CSocketComm::PeerEnd::kClosed ? LinkWait::kDone : LinkWait::kFailed;
        }
        left -= std::max(counted, 1);
    }
    return LinkWait::kTimedOut;
}

}  // namespace qxv
