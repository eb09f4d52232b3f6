#pragma once
// Waiting, with a bound, until a serial device's transmit queue is empty: the loop that
// the POSIX and the Windows backends share, over a probe of the system's count.

#include <cstdint>
#include <functional>

namespace qxv {

// The system side of the wait, replaceable so that the bound can be checked.
struct OutputQueueProbe {
    // Bytes the device still has to send; -1 with err set when it cannot tell.
    std::function<int(int& err)> queued;
    // Pauses about ms milliseconds.
    std::function<void(int ms)> pause;
    // A steady clock in milliseconds.
    std::function<int64_t()> nowMs;
};

// Polls probe.queued until it reaches 0, pausing about as long as the queued bytes
// take at baudRate (1 to 50 ms). Returns 0; ETIMEDOUT when the count has not fallen
// for stallMs; or the probe's error (ENOTTY and EINVAL mean "no count": 0).
int WaitForEmptyOutputQueue(const OutputQueueProbe& probe, uint32_t baudRate, int stallMs);

}  // namespace qxv
