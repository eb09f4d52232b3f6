#pragma once
// What makes two --port names the same board: the device they open, as the system names
// it. One implementation per OS (port_identity_posix.cpp, port_identity_win32.cpp).

#include <string>

namespace qxv {

// "serial:" and the device: POSIX resolves symlinks (COM1, /dev/ttyS0 and a link to it
// are one); Windows device names ignore case (COM7, com7 and \\.\COM7 are one).
std::string SerialPortIdentity(const std::string& port);

// "tcp:", the receiver's IPv4 address and port: localhost, 127.0.0.1, 127.1 and
// 2130706433 are one receiver. A name that does not resolve stands for itself (in small
// letters). Windows needs its sockets started first.
std::string ReceiverIdentity(const std::string& host, int port);

}  // namespace qxv
