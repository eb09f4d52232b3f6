#pragma once
// What makes two --port names the same board: the device they open, as the system names
// it. One implementation per OS (port_identity_posix.cpp, port_identity_win32.cpp).

#include <string>

namespace qxv {

// "serial:" and the device: POSIX resolves symlinks (COM1, /dev/ttyS0 and a link to it
// are one); Windows device names ignore case (COM7, com7 and \\.\COM7 are one).
std::string SerialPortIdentity(const std::string& port);

}  // namespace qxv
