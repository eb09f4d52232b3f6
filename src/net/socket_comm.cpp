#include "net/socket_comm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qxv {

namespace {

constexpr size_t kMaxHostNameBytes = 260;
constexpr size_t kMaxLocalNameChars = 520;

// Waits until fd is ready for events or reports a condition (which the following
// system call then reads out). timeoutMs < 0: no limit. Returns 1 when ready, 0 on
// time-out, -1 when the wait fails. A signal does not end the wait early.
int WaitReady(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int waitMs = timeoutMs < 0 ? -1 : timeoutMs;
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = poll(&entry, 1, waitMs);
        if (result >= 0) {
            return result > 0 ? 1 : 0;
        }
        if (errno != EINTR) {
            return -1;
        }
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}

bool IsLoopback(uint32_t address) {
    return (address >> 24) == 127;
}

// The socket is non-blocking here so that the wait for the receiver's answer has our
// limit, not the system's (about two minutes on Linux).
bool ConnectWithin(int fd, const sockaddr_in& remote, int timeoutMs) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        return true;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        return false;
    }
    if (WaitReady(fd, POLLOUT, timeoutMs) != 1) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Linux host names often map to 127.0.1.1 or to nothing at all; a socket bound to a
// loopback address cannot reach a receiver on the network. The bind exists only to
// take a free local port, so any local address does as well.
bool BindLocal(int fd) {
    sockaddr_in local{};
    CSocketComm::MakeAddress(nullptr, "0", local);
    const uint32_t address = ntohl(local.sin_addr.s_addr);
    const bool usable = address != INADDR_NONE && address != INADDR_ANY && !IsLoopback(address);
    if (usable && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
        return true;
    }
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

}  // namespace

CSocketComm::~CSocketComm() {
    Disconnect();
}

bool CSocketComm::Connect(const std::string& host, const std::string& port) {
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        if (socket_.load() >= 0 || connecting_ >= 0) {
            return false;
        }
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return false;
        }
        connecting_ = fd;
        connectAbandoned_ = false;
    }

    bool connected = BindLocal(fd);
    if (connected) {
        sockaddr_in remote{};
        MakeAddress(&host, port, remote);
        connected = remote.sin_addr.s_addr != htonl(INADDR_ANY) &&
                    ConnectWithin(fd, remote, connectTimeoutMs_.load());
    }

    std::lock_guard lock(mutex_);
    connecting_ = -1;
    if (!connected || connectAbandoned_) {
        close(fd);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    socket_.store(fd);
    return true;
}

int CSocketComm::Send(const void* data, int length, int timeoutMs) {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const int fd = Acquire();
    if (fd < 0) {
        Release();
        return 0;
    }
    int result = WaitReady(fd, POLLOUT, timeoutMs);
    if (result > 0) {
        const int flags = MSG_NOSIGNAL | (timeoutMs >= 0 ? MSG_DONTWAIT : 0);
        ssize_t sent;
        do {
            sent = send(fd, data, static_cast<size_t>(length), flags);
        } while (sent < 0 && errno == EINTR);
        if (sent >= 0) {
            result = static_cast<int>(sent);
        } else if (timeoutMs >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            result = 0;
        } else {
            result = -1;
        }
        // A send cut short by Disconnect hands back the part it had queued; the caller
        // must see that the link was given up, not a short write.
        if (result < length && socket_.load() != fd) {
            result = -1;
        }
    }
    Release();
    return result;
}

int CSocketComm::Receive(void* buffer, int capacity, int timeoutMs) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    const int fd = Acquire();
    int result = -1;
    const int ready = fd >= 0 ? WaitReady(fd, POLLIN, timeoutMs) : -1;
    if (ready == 0 && socket_.load() == fd) {
        result = 0;
    } else if (ready > 0) {
        ssize_t received;
        do {
            received = recv(fd, buffer, static_cast<size_t>(capacity), 0);
        } while (received < 0 && errno == EINTR);
        if (received > 0 && socket_.load() == fd) {
            result = static_cast<int>(received);
        }
    }
    Release();
    return result;
}

int CSocketComm::UnacknowledgedBytes() {
    const int fd = Acquire();
    int result = -1;
    if (fd >= 0) {
        // A reset or a fatal error moves the connection out of these two states; the
        // peer closing its side (close-wait) still lets it acknowledge what we sent.
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        int error = 0;
        socklen_t errorSize = sizeof error;
        int queued = 0;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 &&
            (info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0 &&
            ioctl(fd, SIOCOUTQ, &queued) == 0 && queued >= 0 && socket_.load() == fd) {
            result = queued;
        }
    }
    Release();
    return result;
}

void CSocketComm::Disconnect() {
    std::lock_guard lock(mutex_);
    if (connecting_ >= 0) {
        connectAbandoned_ = true;
        shutdown(connecting_, SHUT_RDWR);
    }
    const int fd = socket_.exchange(-1);
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        CloseSocket(fd);
    }
}

int CSocketComm::Acquire() {
    std::lock_guard lock(mutex_);
    ++users_;
    return socket_.load();
}

void CSocketComm::Release() {
    std::lock_guard lock(mutex_);
    if (--users_ == 0) {
        for (int fd : retired_) {
            close(fd);
        }
        retired_.clear();
    }
}

void CSocketComm::CloseSocket(int fd) {
    if (users_ > 0) {
        retired_.push_back(fd);
    } else {
        close(fd);
    }
}

void CSocketComm::OnDataReceived(const uint8_t*, int) {}

void CSocketComm::OnLinkEvent(int, intptr_t) {}

void CSocketComm::ReceiveLoop() {
    uint8_t buffer[4096];
    for (;;) {
        const int count = Receive(buffer, sizeof buffer);
        if (count <= 0) {
            OnLinkEvent(kLinkClosed, 0);
            return;
        }
        OnDataReceived(buffer, count);
    }
}

bool CSocketComm::MakeAddress(const std::string* host, const std::string& port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    const uint32_t address = ResolveHost(host);
    const uint16_t number = ResolvePort(port);
    out.sin_addr.s_addr = htonl(address);
    out.sin_port = htons(number);
    return address != 0 || number != 0;
}

uint32_t CSocketComm::ResolveHost(const std::string* host) {
    std::string text;
    if (host != nullptr) {
        text = *host;
    } else if (!GetLocalHostName(&text)) {
        text.clear();
    }
    in_addr parsed{};
    if (inet_aton(text.c_str(), &parsed) != 0) {
        return ntohl(parsed.s_addr);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return INADDR_NONE;
    }
    const uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

uint16_t CSocketComm::ResolvePort(const std::string& port) {
    if (!port.empty() && port[0] >= '0' && port[0] <= '9') {
        uint32_t value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') {
                break;
            }
            value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFFu;
        }
        return static_cast<uint16_t>(value);
    }
    servent entry{};
    servent* found = nullptr;
    char scratch[1024];
    if (getservbyname_r(port.c_str(), nullptr, &entry, scratch, sizeof scratch, &found) != 0 ||
        found == nullptr) {
        return 0;
    }
    return ntohs(static_cast<uint16_t>(found->s_port));
}

bool CSocketComm::GetLocalHostName(std::string* out) {
    if (out == nullptr) {
        errno = EINVAL;
        return false;
    }
    char name[kMaxHostNameBytes + 1] = {};
    if (gethostname(name, kMaxHostNameBytes) != 0) {
        return false;
    }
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
    if (result.size() > kMaxLocalNameChars) {
        errno = ENAMETOOLONG;
        return false;
    }
    *out = std::move(result);
    return true;
}

void CSocketManager::OnDataReceived(const uint8_t*, int) {}

void CSocketManager::OnLinkEvent(int, intptr_t) {}

}  // namespace qxv
