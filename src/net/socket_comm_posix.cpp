// The socket client's system calls on POSIX sockets (IPv4). MSG_NOSIGNAL on every send:
// a peer that went away must not kill the process.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/socket_system.h"

namespace qxv::socket_system {

namespace {

constexpr size_t kMaxHostNameBytes = 260;
constexpr size_t kMaxLocalNameChars = 520;

// ToSystem copies raw bytes between the two types, so a change to SocketAddress that alters its
// size must stop the build here.
static_assert(sizeof(SocketAddress) == sizeof(sockaddr_in));

// Port and address are already in network byte order in SocketAddress, so the bytes are copied
// with no swap.
sockaddr_in ToSystem(const SocketAddress& address) {
    sockaddr_in out{};
    std::memcpy(&out, &address, sizeof out);
    return out;
}

// Waits until fd is ready for events or reports a condition. A signal does not end the
// wait early. A shut-down socket wakes the wait by itself.
int WaitFor(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, before the first poll, so that repeated signals cannot stretch
    // the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int waitMs = timeoutMs < 0 ? -1 : timeoutMs;
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = poll(&entry, 1, waitMs);
        if (result >= 0) {
            // 1 also covers an error or hang-up that poll reports unasked, so it does not mean
            // success: the caller's next system call finds out which it was.
            return result > 0 ? 1 : 0;
        }
        if (errno != EINTR) {
            return -1;
        }
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // With a limit of 1000 ms and a signal after 300 ms, the next poll waits about 700 ms.
            // Once the deadline has passed, 0 makes one last check without waiting; a negative
            // value here would wait forever.
            waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}

}  // namespace

bool Start() {
    return true;
}

SocketHandle OpenStream(bool* outOfFiles) {
    // The socket starts non-blocking so that connect returns at once and ConnectWithin can bound
    // the wait itself; MakeBlocking undoes this afterwards.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    *outOfFiles = fd < 0 && (errno == EMFILE || errno == ENFILE);
    return fd < 0 ? kNoSocket : fd;
}

bool MakeBlocking(SocketHandle socket) {
    // F_SETFL replaces the whole set of status flags, so they are read first and only O_NONBLOCK
    // is cleared.
    const int flags = fcntl(static_cast<int>(socket), F_GETFL);
    return flags >= 0 && fcntl(static_cast<int>(socket), F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool Bind(SocketHandle socket, const SocketAddress& address) {
    const sockaddr_in local = ToSystem(address);
    return bind(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&local),
                sizeof local) == 0;
}

// Relies on the non-blocking mode set by OpenStream; on a blocking socket connect itself would
// wait and timeoutMs would not bound it. On failure the socket stays open for the caller to close.
ConnectFailure ConnectWithin(SocketHandle socket, const SocketAddress& remote, int timeoutMs) {
    const int fd = static_cast<int>(socket);
    const sockaddr_in address = ToSystem(remote);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return ConnectFailure::kNone;
    }
    if (errno == ECONNREFUSED) {
        return ConnectFailure::kRefused;
    }
    // After EINPROGRESS or EINTR the attempt goes on in the system, so it is waited for below
    // rather than started again.
    if (errno != EINPROGRESS && errno != EINTR) {
        return ConnectFailure::kOther;
    }
    const int ready = WaitFor(fd, POLLOUT, timeoutMs);
    if (ready == 0) {
        return ConnectFailure::kNoAnswer;
    }
    // A failed attempt also makes the socket ready, so only SO_ERROR tells how it ended.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return ConnectFailure::kOther;
    }
    if (error == ECONNREFUSED) {
        return ConnectFailure::kRefused;
    }
    // The system can give up before a long or unlimited timeoutMs runs out; that counts as no
    // answer too.
    if (error == ETIMEDOUT) {
        return ConnectFailure::kNoAnswer;
    }
    return ready == 1 && error == 0 ? ConnectFailure::kNone : ConnectFailure::kOther;
}

// Wakes a call blocked on the socket but keeps the descriptor number taken until Close, so no new
// socket can receive that number while the call still uses it.
void ShutDown(SocketHandle socket) {
    shutdown(static_cast<int>(socket), SHUT_RDWR);
}

bool ShutDownSend(SocketHandle socket) {
    return shutdown(static_cast<int>(socket), SHUT_WR) == 0;
}

void Close(SocketHandle socket) {
    close(static_cast<int>(socket));
}

// The last parameter goes unused because ShutDown wakes poll; the Windows version has to look at
// it between short waits.
int WaitReady(SocketHandle socket, bool forWrite, int timeoutMs, const std::atomic<SocketHandle>&) {
    return WaitFor(static_cast<int>(socket), forWrite ? POLLOUT : POLLIN, timeoutMs);
}

int SendOnce(SocketHandle socket, const void* data, int length, bool dontWait) {
    const int flags = MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0);
    ssize_t sent;
    do {
        sent = send(static_cast<int>(socket), data, static_cast<size_t>(length), flags);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) {
        return static_cast<int>(sent);
    }
    // A full send buffer is an ordinary 0 only when the caller asked not to wait.
    return dontWait && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}

int ReceiveOnce(SocketHandle socket, void* buffer, int capacity) {
    ssize_t received;
    do {
        received = recv(static_cast<int>(socket), buffer, static_cast<size_t>(capacity), 0);
    } while (received < 0 && errno == EINTR);
    // 0 is kept apart from -1: for a nonzero capacity it means that the peer ended its stream.
    return received < 0 ? -1 : static_cast<int>(received);
}

// The system keeps the count itself here, so the total of sent bytes is not needed as it is on
// Windows.
int Unacknowledged(SocketHandle socket, uint64_t) {
    const int fd = static_cast<int>(socket);
    // A reset or a fatal error moves the connection out of these two states; the peer
    // closing its side (close-wait) still lets it acknowledge what we sent.
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    int error = 0;
    socklen_t errorSize = sizeof error;
    int queued = 0;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 &&
        (info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT) &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0 &&
        ioctl(fd, SIOCOUTQ, &queued) == 0 && queued >= 0) {
        return queued;
    }
    return -1;
}

bool PrepareDelivery(SocketHandle socket, bool useCount) {
    if (useCount) {
        return true;
    }
    // As a system that does not tell is met (socket_comm_win32.cpp): a small send buffer.
    const int small = 65536;
    setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return false;
}

int64_t Acknowledged(SocketHandle socket, uint64_t sentTotal, bool finSent) {
    // The distance from the last byte queued to the first one unacknowledged; it stays
    // readable after a reset. A FIN takes one place in it until it is acknowledged.
    int queued = 0;
    if (ioctl(static_cast<int>(socket), SIOCOUTQ, &queued) != 0 || queued < 0) {
        return -1;
    }
    uint64_t pending = static_cast<uint64_t>(queued);
    // With 1000 bytes sent and 301 queued after a FIN, 300 bytes are pending and 700 acknowledged.
    // If only the FIN is left, 1 becomes 0 and all 1000 count.
    if (finSent && pending > 0) {
        --pending;
    }
    // The comparison keeps the unsigned subtraction from wrapping below zero.
    return pending >= sentTotal ? 0 : static_cast<int64_t>(sentTotal - pending);
}

// Also takes the short forms inet_aton knows, such as 127.1 for 127.0.0.1. The result is in host
// byte order, and address is left alone on failure.
bool ParseDotted(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (inet_aton(text.c_str(), &parsed) == 0) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

bool LookUpHost(const std::string& name, uint32_t& address) {
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid. Of several
    // addresses, the first is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool LookUpService(const std::string& name, uint16_t& port) {
    servent entry{};
    servent* found = nullptr;
    char scratch[1024];
    // An unknown service can return 0 with found null, so both are tested. The entry's strings
    // live in scratch, and only the port leaves this function.
    if (getservbyname_r(name.c_str(), nullptr, &entry, scratch, sizeof scratch, &found) != 0 ||
        found == nullptr) {
        return false;
    }
    port = ntohs(static_cast<uint16_t>(found->s_port));
    return true;
}

bool LocalHostName(std::string* out) {
    if (out == nullptr) {
        errno = EINVAL;
        return false;
    }
    // The array is zeroed and one byte longer than the size given to gethostname, so a name cut at
    // the limit still ends in a null.
    char name[kMaxHostNameBytes + 1] = {};
    if (gethostname(name, kMaxHostNameBytes) != 0) {
        return false;
    }
    // The plain name stands if the lookup below fails or gives no canonical name.
    std::string result = name;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) == 0 && found != nullptr) {
        if (found->ai_canonname != nullptr) {
            result = found->ai_canonname;
        }
        freeaddrinfo(found);
    }
    // An overlong name is refused rather than cut, and out keeps its old value.
    if (result.size() > kMaxLocalNameChars) {
        errno = ENAMETOOLONG;
        return false;
    }
    *out = std::move(result);
    return true;
}

}  // namespace qxv::socket_system
