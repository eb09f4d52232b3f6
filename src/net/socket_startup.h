#pragma once
// Making the system's sockets ready, once per process, before the first connection.

namespace qxv {

// Shown when the system's sockets cannot be made ready.
inline constexpr const char* kMsgSocketsFailed = "Windows sockets initialization failed.";

// True when sockets can be used: always on POSIX; WSAStartup (version 2.2) on Windows,
// done once, which can fail.
bool StartSockets();

}  // namespace qxv
