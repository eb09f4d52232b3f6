// The socket client's own logic, the same on every OS: the order of the steps, the
// bookkeeping that lets Disconnect release a call blocked in another thread, and the
// resolution of host and port texts. The system calls are in socket_comm_<os>.cpp.

#include "net/socket_comm.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/socket_startup.h"
#include "net/socket_system.h"

namespace qxv {

namespace {

constexpr uint16_t kFamilyIpv4 = 2;  // AF_INET on every system
constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// Host to network byte order, without the system's headers.
uint32_t ToNetwork32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint32_t out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}

uint32_t FromNetwork32(uint32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

uint16_t ToNetwork16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint16_t out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}

bool IsLoopback(uint32_t address) {
    return (address >> 24) == 127;
}

// Host names often map to a loopback address (127.0.1.1 on Linux) or to nothing at all;
// a socket bound to a loopback address cannot reach a receiver on the network. The bind
// exists only to take a free local port, so any local address does as well.
bool BindLocal(SocketHandle socket) {
    SocketAddress local;
    // A null host means this machine's own name, and port "0" lets the system pick a free port.
    CSocketComm::MakeAddress(nullptr, "0", local);
    const uint32_t address = FromNetwork32(local.address);
    const bool usable = address != kNoAddress && address != kAnyAddress && !IsLoopback(address);
    if (usable && socket_system::Bind(socket, local)) {
        return true;
    }
    // Reached for an unusable address and also when binding to a usable one failed, for example
    // because no interface holds it.
    local.address = ToNetwork32(kAnyAddress);
    local.port = 0;
    return socket_system::Bind(socket, local);
}

}  // namespace

bool StartSockets() {
    return socket_system::Start();
}

// No other thread may still be inside a call on this object: its Release would use the mutex and
// the retired list after they are gone.
CSocketComm::~CSocketComm() {
    Disconnect();
}

// Works in three parts: the socket is claimed under the lock, connected with the lock free so that
// Disconnect can get in, and published or closed under the lock again. The reason for a failure is
// left in connectFailure_.
bool CSocketComm::Connect(const std::string& host, const std::string& port) {
    SocketHandle socket = kNoSocket;
    connectFailure_.store(ConnectFailure::kOther);
    {
        std::lock_guard lock(mutex_);
        // One connection at a time: a call is refused while a socket is held or another Connect is
        // still under way.
        if (socket_.load() != kNoSocket || connecting_ != kNoSocket) {
            return false;
        }
        bool outOfFiles = false;
        socket = socket_system::OpenStream(&outOfFiles);
        if (socket == kNoSocket) {
            if (outOfFiles) {
                connectFailure_.store(ConnectFailure::kOutOfFiles);
            }
            return false;
        }
        // Lets Disconnect find the socket and shut it down while the connection is being made.
        connecting_ = socket;
        connectAbandoned_ = false;
    }

    // The socket is non-blocking here so that the wait for the receiver's answer has our
    // limit, not the system's (about two minutes on Linux).
    ConnectFailure failure = ConnectFailure::kOther;
    if (BindLocal(socket)) {
        SocketAddress remote;
        MakeAddress(&host, port, remote);
        uint32_t dotted = 0;
        // All ones means either a failed lookup or the literal text 255.255.255.255. Only a host
        // that does not parse as a dotted address is reported as unresolved.
        if (remote.address == ToNetwork32(kNoAddress) &&
            !socket_system::ParseDotted(host, dotted)) {
            failure = ConnectFailure::kNameUnresolved;
        } else if (remote.address != ToNetwork32(kAnyAddress)) {
            failure = socket_system::ConnectWithin(socket, remote, connectTimeoutMs_.load());
        }
    }

    std::lock_guard lock(mutex_);
    connecting_ = kNoSocket;
    // Disconnect may have come just after the connection was made. Without this check, a link that
    // was given up would be published as open.
    if (failure == ConnectFailure::kNone && connectAbandoned_) {
        failure = ConnectFailure::kOther;
    }
    if (failure != ConnectFailure::kNone || !socket_system::MakeBlocking(socket)) {
        connectFailure_.store(failure == ConnectFailure::kNone ? ConnectFailure::kOther : failure);
        // Closed directly: the socket was never in socket_, so Acquire has given it to no other
        // call.
        socket_system::Close(socket);
        return false;
    }
    connectFailure_.store(ConnectFailure::kNone);
    // The counters are reset before the socket is published, and under the lock that Acquire
    // needs, so a call on the new connection never sees the old one's figures.
    sentTotal_.store(0);
    sendShutDown_.store(false);
    tellsAcknowledged_.store(
        socket_system::PrepareDelivery(socket, !acknowledgementsUntold_.load()));
    socket_.store(socket);
    return true;
}

// May take fewer bytes than asked. Gives 0 for an empty request, for no room in time and also for
// no connection, so a caller has to ask IsConnected to tell these apart, as SendWhole does.
int CSocketComm::Send(const void* data, int length, int timeoutMs) {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const SocketHandle socket = Acquire();
    if (socket == kNoSocket) {
        // Acquire counts a user even when there is no socket, so every way out has to call
        // Release.
        Release();
        return 0;
    }
    // With no time to wait, the send itself finds out whether there is room.
    int result = timeoutMs == 0 ? 1 : socket_system::WaitReady(socket, true, timeoutMs, socket_);
    if (result > 0) {
        result = socket_system::SendOnce(socket, data, length, timeoutMs >= 0);
        if (result > 0) {
            // Counted before the check for a lost link: these bytes were queued even if the caller
            // is then told -1.
            sentTotal_ += static_cast<uint64_t>(result);
        }
        // A send cut short by Disconnect hands back the part it had queued; the caller
        // must see that the link was given up, not a short write.
        if (result < length && socket_.load() != socket) {
            result = -1;
        }
    }
    Release();
    return result;
}

// Gives the bytes received, 0 when nothing came in time or the request was empty, and -1 when the
// peer closed, the link failed or it was given up. The system reports a peer's close as 0 bytes;
// that becomes -1 here so that it cannot pass for a timeout.
int CSocketComm::Receive(void* buffer, int capacity, int timeoutMs) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    const SocketHandle socket = Acquire();
    int result = -1;
    const int ready =
        socket != kNoSocket ? socket_system::WaitReady(socket, false, timeoutMs, socket_) : -1;
    if (ready == 0 && socket_.load() == socket) {
        result = 0;
    } else if (ready > 0) {
        const int received = socket_system::ReceiveOnce(socket, buffer, capacity);
        // Bytes that arrive while Disconnect takes the socket away are dropped.
        if (received > 0 && socket_.load() == socket) {
            result = received;
        }
    }
    Release();
    return result;
}

// Gives -1 without a link, after an error, and when this connection cannot tell. 0 is kept for
// everything acknowledged, because WaitAcknowledged ends successfully on it.
int CSocketComm::UnacknowledgedBytes() {
    const SocketHandle socket = Acquire();
    int result = -1;
    if (socket != kNoSocket && tellsAcknowledged_.load()) {
        const int queued = socket_system::Unacknowledged(socket, sentTotal_.load());
        if (queued >= 0 && socket_.load() == socket) {
            result = queued;
        }
    }
    Release();
    return result;
}

int64_t CSocketComm::AcknowledgedBytes() {
    const SocketHandle socket = Acquire();
    int64_t result = -1;
    if (socket != kNoSocket && tellsAcknowledged_.load()) {
        result = socket_system::Acknowledged(socket, sentTotal_.load(), sendShutDown_.load());
    }
    Release();
    return result;
}

bool CSocketComm::ShutdownSend() {
    const SocketHandle socket = Acquire();
    const bool done = socket != kNoSocket && socket_system::ShutDownSend(socket);
    if (done) {
        sendShutDown_.store(true);
    }
    Release();
    return done;
}

// Reads and throws away what the peer still sends, since a close only shows once the data before
// it has been read. Use it only when the peer's data is no longer wanted.
CSocketComm::PeerEnd CSocketComm::WaitPeerEnd(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const SocketHandle socket = Acquire();
    PeerEnd end = PeerEnd::kFailed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int waitMs = timeoutMs;
    while (socket != kNoSocket) {
        const int ready = socket_system::WaitReady(socket, false, waitMs, socket_);
        if (ready == 0) {
            end = socket_.load() == socket ? PeerEnd::kStillOpen : PeerEnd::kFailed;
            break;
        }
        if (ready < 0) {
            break;
        }
        uint8_t sink[4096];
        const int received = socket_system::ReceiveOnce(socket, sink, sizeof sink);
        // A shut-down socket reads as closed too: only a socket still held was closed
        // by the peer.
        if (received <= 0 || socket_.load() != socket) {
            end = received == 0 && socket_.load() == socket ? PeerEnd::kClosed : PeerEnd::kFailed;
            break;
        }
        // The next wait gets only what is left: with a limit of 100 ms and data after 30 ms, it is
        // about 70 ms. A peer that keeps sending therefore cannot stretch the wait. A negative
        // timeout has no deadline.
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                end = PeerEnd::kStillOpen;
                break;
            }
            waitMs = static_cast<int>(left.count());
        }
    }
    Release();
    return end;
}

void CSocketComm::Disconnect() {
    std::lock_guard lock(mutex_);
    if (connecting_ != kNoSocket) {
        connectAbandoned_ = true;
        // Only shut down, not closed: Connect still uses this socket and closes it itself once it
        // sees connectAbandoned_.
        socket_system::ShutDown(connecting_);
    }
    // Emptied before the shutdown, so a call that the shutdown wakes finds socket_ changed and
    // reports the link as given up. A second Disconnect finds nothing to do.
    const SocketHandle socket = socket_.exchange(kNoSocket);
    if (socket != kNoSocket) {
        socket_system::ShutDown(socket);
        CloseSocket(socket);
    }
}

// Counting the user and reading the socket under one lock leaves Disconnect no moment to close the
// handle in between.
SocketHandle CSocketComm::Acquire() {
    std::lock_guard lock(mutex_);
    ++users_;
    return socket_.load();
}

void CSocketComm::Release() {
    std::lock_guard lock(mutex_);
    // The last call to leave closes the sockets that Disconnect could not close while they were in
    // use.
    if (--users_ == 0) {
        for (SocketHandle socket : retired_) {
            socket_system::Close(socket);
        }
        retired_.clear();
    }
}

// Needs mutex_ held by the caller. A handle closed while a call still uses it could be given out
// again by the system, and that call would then work on a stranger's socket.
void CSocketComm::CloseSocket(SocketHandle socket) {
    if (users_ > 0) {
        retired_.push_back(socket);
    } else {
        socket_system::Close(socket);
    }
}

// ReceiveLoop hands its blocks here; this body drops them.
void CSocketComm::OnDataReceived(const uint8_t*, int) {}

void CSocketComm::OnLinkEvent(int, intptr_t) {}

// Runs until Receive gives 0 or less, so a Disconnect from another thread ends it too. kLinkClosed
// is reported once, after the last data.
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

bool CSocketComm::MakeAddress(const std::string* host, const std::string& port,
                              SocketAddress& out) {
    out = SocketAddress{};
    out.family = kFamilyIpv4;
    const uint32_t address = ResolveHost(host);
    const uint16_t number = ResolvePort(port);
    out.address = ToNetwork32(address);
    out.port = ToNetwork16(number);
    // False only when both parts are zero. An unresolved host still gives true, with an address of
    // all ones, so a caller has to check the address itself.
    return address != 0 || number != 0;
}

uint32_t CSocketComm::ResolveHost(const std::string* host) {
    std::string text;
    if (host != nullptr) {
        text = *host;
    } else if (!GetLocalHostName(&text)) {
        text.clear();
    }
    uint32_t address = 0;
    // Tried first, so a numeric address needs no name lookup. The result is in host order;
    // MakeAddress converts it.
    if (socket_system::ParseDotted(text, address)) {
        return address;
    }
    return socket_system::LookUpHost(text, address) ? address : kNoAddress;
}

uint16_t CSocketComm::ResolvePort(const std::string& port) {
    // A text that starts with a digit is read as a number up to the first other character, so
    // "80abc" gives 80. Other texts are looked up as service names, and an unknown one gives 0.
    if (!port.empty() && port[0] >= '0' && port[0] <= '9') {
        uint32_t value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') {
                break;
            }
            // Masking at each digit keeps the value within 16 bits and wraps larger numbers:
            // "65616" gives 80.
            value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFFu;
        }
        return static_cast<uint16_t>(value);
    }
    uint16_t number = 0;
    return socket_system::LookUpService(port, number) ? number : 0;
}

bool CSocketComm::GetLocalHostName(std::string* out) {
    return socket_system::LocalHostName(out);
}

void CSocketManager::OnDataReceived(const uint8_t*, int) {}

void CSocketManager::OnLinkEvent(int, intptr_t) {}

}  // namespace qxv
