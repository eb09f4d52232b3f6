/*
 * Drains a tty by polling its output queue through WaitForEmptyOutputQueue, whose error ends the
 * call, and only then blocking in the kernel's own drain.
 */
#include "serial/tty_drain.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace qxv {

int DrainTty(int fd, uint32_t baudRate, int stallMs) {
    const OutputQueueProbe probe{
        [fd](int& err) {
            int count = 0;
            if (ioctl(fd, TIOCOUTQ, &count) != 0) {
                // The probe's caller sees only err, so errno is saved at once.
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
        // A signal only interrupts the wait, so the drain is issued again.
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace qxv
