#include "serial/termios2_baud.h"

// <asm/termbits.h> defines its own struct termios; <termios.h> must not be included here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>

namespace qxv {

int SetTtyBaudRate(int fd, uint32_t baudRate) {
    if (baudRate == 0) {
        return EINVAL;  // speed 0 means "hang up" to a tty, never a line rate
    }
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return errno;
    }
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ospeed = baudRate;
    tio.c_ispeed = baudRate;
    if (ioctl(fd, TCSETS2, &tio) != 0) {
        return errno;
    }
    uint32_t applied = 0;
    if (int err = GetTtyBaudRate(fd, applied); err != 0) {
        return err;
    }
    // A UART driver that cannot reach a rate silently picks another one.
    const int64_t diff = std::llabs(static_cast<int64_t>(applied) - baudRate);
    if (diff * 100 > static_cast<int64_t>(baudRate) * 3) {
        return EINVAL;
    }
    return 0;
}

int GetTtyBaudRate(int fd, uint32_t& baudRate) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return errno;
    }
    baudRate = tio.c_ospeed;
    return 0;
}

}  // namespace qxv
