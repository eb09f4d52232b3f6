#pragma once
// The system side of the socket client, one implementation per OS
// (socket_comm_posix.cpp: POSIX sockets; socket_comm_win32.cpp: Windows Sockets 2).
// Everything else of CSocketComm, its bookkeeping and the order of its steps, is shared.

#include <atomic>
#include <cstdint>
#include <string>

#include "net/connect_failure.h"
#include "net/socket_comm.h"

namespace qxv::socket_system {

// Makes the system's sockets ready; true on POSIX, WSAStartup once on Windows.
bool Start();

// A new IPv4 stream socket, non-blocking and not inherited by child processes;
// kNoSocket on failure, with *outOfFiles telling that the process or the system has
// too many files (or sockets) open.
SocketHandle OpenStream(bool* outOfFiles);
// Back to blocking mode (after the connect); false on failure.
bool MakeBlocking(SocketHandle socket);
bool Bind(SocketHandle socket, const SocketAddress& address);
// Connects, waiting at most timeoutMs for the peer's answer: kNone when connected,
// kRefused when the peer refused, kNoAnswer when the wait ran out, kOther otherwise.
ConnectFailure ConnectWithin(SocketHandle socket, const SocketAddress& remote, int timeoutMs);
// Shuts both directions down: a call blocked on the socket in another thread returns.
void ShutDown(SocketHandle socket);
// Shuts the sending direction down (a half-close); false on failure.
bool ShutDownSend(SocketHandle socket);
void Close(SocketHandle socket);

// Waits until the socket is readable (forWrite false) or writable, or reports a
// condition. timeoutMs < 0: no limit. 1 ready, 0 time-out, -1 failure. The wait also
// ends (with -1) once held no longer names the socket: the connection was given up.
int WaitReady(SocketHandle socket, bool forWrite, int timeoutMs,
              const std::atomic<SocketHandle>& held);
// One send; -1 on failure. dontWait: take only what fits at once (0 when nothing does).
int SendOnce(SocketHandle socket, const void* data, int length, bool dontWait);
// One receive of at most capacity bytes: the count, 0 when the peer closed, -1 on failure.
int ReceiveOnce(SocketHandle socket, void* buffer, int capacity);
// The bytes sent that the peer has not acknowledged (sentTotal: the bytes the system
// took from this connection's sends); -1 when the connection failed or the system
// cannot tell.
int Unacknowledged(SocketHandle socket, uint64_t sentTotal);
// Readies a new connection for telling delivery: true when the system tells which bytes
// the peer acknowledged (useCount false: do as if it could not). Where it cannot, the
// send buffer is made small (64 KiB), so that little of the stream can wait in this
// computer unseen, and false is returned.
bool PrepareDelivery(SocketHandle socket, bool useCount);
// The bytes of the stream (sentTotal of them sent, finSent: the sending side was shut
// down since) that the peer acknowledged, also after a reset; -1 when the system cannot
// tell.
int64_t Acknowledged(SocketHandle socket, uint64_t sentTotal, bool finSent);

// A dotted IPv4 address in host byte order; false when text is not one.
bool ParseDotted(const std::string& text, uint32_t& address);
// The first IPv4 address of a host name, host byte order; false when the lookup fails.
bool LookUpHost(const std::string& name, uint32_t& address);
// The port of a service name (any protocol), host byte order; false when unknown.
bool LookUpService(const std::string& name, uint16_t& port);
// This computer's name (the lookup's official name where it has one), at most 520
// characters; false on failure, with the system's last error set (a null name: an
// invalid parameter).
bool LocalHostName(std::string* name);

}  // namespace qxv::socket_system
