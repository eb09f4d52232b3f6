#pragma once
// Any baud rate by number on a Linux tty, through termios2 and BOTHER. The kernel's
// termios2 header clashes with <termios.h>, so this lives in a file of its own.

#include <cstdint>

namespace qxv {

// Sets the input and output speed of the tty behind fd. Returns 0, or an errno value
// (EINVAL when the device did not take the rate, within the usual 3 % of a UART).
int SetTtyBaudRate(int fd, uint32_t baudRate);

// Reads the output speed back; 0 on success, else an errno value.
int GetTtyBaudRate(int fd, uint32_t& baudRate);

}  // namespace qxv
