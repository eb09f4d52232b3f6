// The socket client's system calls on Windows Sockets 2 (IPv4): WSAStartup once,
// closesocket, shutdown(SD_BOTH) to release a blocked call, WSAGetLastError.

// SIO_TCP_INFO is declared for Windows 10 1703 and later; the call is made at run time
// and its absence handled, so the program still runs on older systems.
#define NTDDI_VERSION 0x0A000003

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "core/text.h"
#include "core/win32_text.h"
#include "net/socket_system.h"

namespace qxv::socket_system {

namespace {

constexpr int kMaxHostNameBytes = 260;
constexpr size_t kMaxLocalNameChars = 520;
// A wait with no limit still looks this often whether the connection was given up:
// shutting a socket down does not wake every wait on Windows.
constexpr int kGivenUpCheckMs = 100;
// The send buffer of a connection whose system does not tell what the peer acknowledged.
constexpr int kUntoldSendBufferBytes = 65536;

static_assert(sizeof(SocketAddress) == sizeof(sockaddr_in));

sockaddr_in ToSystem(const SocketAddress& address) {
    sockaddr_in out{};
    std::memcpy(&out, &address, sizeof out);
    return out;
}

SOCKET AsSocket(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

bool SetNonBlocking(SOCKET socket, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(socket, FIONBIO, &mode) == 0;
}

// One select on the socket: 1 ready (or a condition to read out), 0 time-out, -1 failure.
int SelectOnce(SOCKET socket, bool forWrite, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    const int result = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed,
                              timeoutMs < 0 ? nullptr : &limit);
    if (result == SOCKET_ERROR) {
        return -1;
    }
    return result > 0 ? 1 : 0;
}

}  // namespace

bool Start() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

SocketHandle OpenStream(bool* outOfFiles) {
    *outOfFiles = false;
    SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        // Systems before Windows 7 SP1 do not know the inheritance flag.
        socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    }
    if (socket == INVALID_SOCKET) {
        *outOfFiles = WSAGetLastError() == WSAEMFILE;
        return kNoSocket;
    }
    if (!SetNonBlocking(socket, true)) {
        closesocket(socket);
        return kNoSocket;
    }
    return static_cast<SocketHandle>(socket);
}

bool MakeBlocking(SocketHandle socket) {
    return SetNonBlocking(AsSocket(socket), false);
}

bool Bind(SocketHandle socket, const SocketAddress& address) {
    const sockaddr_in local = ToSystem(address);
    return bind(AsSocket(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

ConnectFailure ConnectWithin(SocketHandle socket, const SocketAddress& remote, int timeoutMs) {
    const SOCKET s = AsSocket(socket);
    const sockaddr_in address = ToSystem(remote);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return ConnectFailure::kNone;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        return WSAGetLastError() == WSAECONNREFUSED ? ConnectFailure::kRefused
                                                    : ConnectFailure::kOther;
    }
    // A refused or failed connection shows in the failure set, a made one as writable.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    const int ready = select(0, nullptr, &writable, &failed, timeoutMs < 0 ? nullptr : &limit);
    if (ready == 0) {
        return ConnectFailure::kNoAnswer;
    }
    int error = 0;
    int size = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
        return ConnectFailure::kOther;
    }
    if (error == WSAECONNREFUSED) {
        return ConnectFailure::kRefused;
    }
    if (error == WSAETIMEDOUT) {
        return ConnectFailure::kNoAnswer;
    }
    return ready == 1 && FD_ISSET(s, &writable) && error == 0 ? ConnectFailure::kNone
                                                              : ConnectFailure::kOther;
}

void ShutDown(SocketHandle socket) {
    shutdown(AsSocket(socket), SD_BOTH);
}

bool ShutDownSend(SocketHandle socket) {
    return shutdown(AsSocket(socket), SD_SEND) == 0;
}

void Close(SocketHandle socket) {
    closesocket(AsSocket(socket));
}

int WaitReady(SocketHandle socket, bool forWrite, int timeoutMs,
              const std::atomic<SocketHandle>& held) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int sliceMs = kGivenUpCheckMs;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            sliceMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kGivenUpCheckMs));
        }
        const int result = SelectOnce(AsSocket(socket), forWrite, sliceMs);
        if (result != 0) {
            return result;
        }
        if (held.load() != socket) {
            return -1;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline) {
            return 0;
        }
    }
}

int SendOnce(SocketHandle socket, const void* data, int length, bool dontWait) {
    const SOCKET s = AsSocket(socket);
    // Windows has no per-call "do not wait": the socket is non-blocking for this send.
    if (dontWait && !SetNonBlocking(s, true)) {
        return -1;
    }
    const int sent = send(s, static_cast<const char*>(data), length, 0);
    const int error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (dontWait) {
        SetNonBlocking(s, false);
    }
    if (sent != SOCKET_ERROR) {
        return sent;
    }
    return dontWait && error == WSAEWOULDBLOCK ? 0 : -1;
}

int ReceiveOnce(SocketHandle socket, void* buffer, int capacity) {
    const int received = recv(AsSocket(socket), static_cast<char*>(buffer), capacity, 0);
    return received == SOCKET_ERROR ? -1 : received;
}

// Windows 10 (1703 and later) tells the bytes on the wire that wait for their
// acknowledgement and the bytes it has put on the wire; what the program's sends gave
// beyond the latter still waits in the system. An older Windows, or Wine, cannot tell.
namespace {

bool TcpInfo(SOCKET s, TCP_INFO_v0& info) {
    DWORD version = 0;
    DWORD returned = 0;
    return WSAIoctl(s, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
                    nullptr, nullptr) == 0;
}

}  // namespace

int Unacknowledged(SocketHandle socket, uint64_t sentTotal) {
    const SOCKET s = AsSocket(socket);
    int error = 0;
    int errorSize = sizeof error;
    TCP_INFO_v0 info{};
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &errorSize) != 0 ||
        error != 0 || !TcpInfo(s, info)) {
        return -1;
    }
    if (info.State != TCPSTATE_ESTABLISHED && info.State != TCPSTATE_CLOSE_WAIT) {
        return -1;
    }
    const uint64_t unsent = sentTotal > info.BytesOut ? sentTotal - info.BytesOut : 0;
    return static_cast<int>(std::min<uint64_t>(unsent + info.BytesInFlight, 0x7FFFFFFF));
}

bool PrepareDelivery(SocketHandle socket, bool useCount) {
    const SOCKET s = AsSocket(socket);
    TCP_INFO_v0 info{};
    if (useCount && TcpInfo(s, info)) {
        return true;
    }
    // A small send buffer: at most that much of the stream waits in this computer when
    // the last send returns, and a receiver that stops taking bytes stalls the sends.
    const int small = kUntoldSendBufferBytes;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
    return false;
}

int64_t Acknowledged(SocketHandle socket, uint64_t sentTotal, bool) {
    TCP_INFO_v0 info{};
    if (!TcpInfo(AsSocket(socket), info)) {
        return -1;
    }
    const uint64_t out =
        info.BytesOut > info.BytesInFlight ? info.BytesOut - info.BytesInFlight : 0;
    return static_cast<int64_t>(std::min<uint64_t>(out, sentTotal));
}

bool ParseDotted(const std::string& text, uint32_t& address) {
    const unsigned long parsed = inet_addr(text.c_str());
    if (parsed == INADDR_NONE) {
        // inet_addr gives the same answer for the broadcast address as for no address.
        if (text != "255.255.255.255") {
            return false;
        }
        address = 0xFFFFFFFFu;
        return true;
    }
    address = ntohl(parsed);
    return true;
}

bool LookUpHost(const std::string& name, uint32_t& address) {
    const std::wstring wide = Utf8ToWide(name);
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    if (GetAddrInfoW(wide.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    FreeAddrInfoW(found);
    return true;
}

bool LookUpService(const std::string& name, uint16_t& port) {
    const std::string narrow = EncodeLocaleText(name);
    const servent* found = getservbyname(narrow.c_str(), nullptr);
    if (found == nullptr) {
        return false;
    }
    port = ntohs(static_cast<u_short>(found->s_port));
    return true;
}

bool LocalHostName(std::string* out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    char name[kMaxHostNameBytes + 1] = {};
    if (gethostname(name, kMaxHostNameBytes) != 0) {
        return false;
    }
    std::string result = DecodeLocaleText(name);
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    ADDRINFOW* found = nullptr;
    const std::wstring wide = Utf8ToWide(result);
    if (GetAddrInfoW(wide.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        if (found->ai_canonname != nullptr) {
            result = WideToUtf8(found->ai_canonname);
        }
        FreeAddrInfoW(found);
    }
    if (Utf8ToWide(result).size() > kMaxLocalNameChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    *out = std::move(result);
    return true;
}

}  // namespace qxv::socket_system
