#pragma once
// Waiting until a tty has sent what was written to it, with a bound: a plain tcdrain
// waits for ever on a line whose transmitter has stopped (a wedged USB adapter).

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

// Waits until the tty behind fd has sent everything: the kernel's queue by the loop
// above (TIOCOUTQ), then what the count leaves out (the UART's FIFO, a USB adapter's
// own buffer) by tcdrain, which the drivers bound by the line rate. EINTR is retried.
// Returns 0 or an errno value.
int DrainTty(int fd, uint32_t baudRate, int stallMs);

}  // namespace qxv
