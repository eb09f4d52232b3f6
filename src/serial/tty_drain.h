#pragma once
// Waiting until a tty has sent what was written to it, with a bound: a plain tcdrain
// waits for ever on a line whose transmitter has stopped (a wedged USB adapter).

#include <cstdint>

#include "serial/output_queue_wait.h"

namespace qxv {

// Waits until the tty behind fd has sent everything: the kernel's queue by
// WaitForEmptyOutputQueue (TIOCOUTQ), then what the count leaves out (the UART's FIFO, a USB
// adapter's own buffer) by tcdrain, which the drivers bound by the line rate. EINTR is retried.
// Returns 0 or an errno value.
int DrainTty(int fd, uint32_t baudRate, int stallMs);

}  // namespace qxv
