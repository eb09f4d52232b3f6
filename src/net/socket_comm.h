#pragma once
// The PC's side of the TCP link to a slave-family receiver: one IPv4 stream
// connection with blocking, synchronous operations.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/connect_failure.h"

namespace qxv {

// A socket of the system: a descriptor, or a Windows SOCKET's value; kNoSocket for none.
using SocketHandle = intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// The system's 16-byte IPv4 socket address, laid out as sockaddr_in.
struct SocketAddress {
    uint16_t family = 0;   // AF_INET (2)
    uint16_t port = 0;     // network byte order
    uint32_t address = 0;  // network byte order
    uint8_t zero[8] = {};
};

class CSocketComm {
  public:
    // Event code that ReceiveLoop passes to OnLinkEvent when the link ends.
    static constexpr int kLinkClosed = 1;
    // How long Connect waits for the receiver to answer.
    static constexpr int kDefaultConnectTimeoutMs = 21000;

    CSocketComm() = default;
    virtual ~CSocketComm();  // Disconnect
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    // Connects to host (dotted IPv4 or a name) and port (digits or a service name).
    // False when a connection is already held or connecting fails (no socket left open).
    // Gives up after about 21 s. The any-address 0.0.0.0 (what a blank address becomes)
    // names no receiver and is refused: Linux would connect it to this computer.
    bool Connect(const std::string& host, const std::string& port);
    // Why the last Connect failed (kNone after one that connected).
    ConnectFailure LastConnectFailure() const { return connectFailure_.load(); }

    // Waits until writable (timeoutMs -1: no limit), then one send. Returns the count
    // accepted, 0 on time-out, no connection or no data, -1 on a system error.
    // With a time-out the send takes only what fits at once, so it never blocks past it;
    // with 0 there is no wait at all: the send alone finds out whether there is room.
    int Send(const void* data, int length, int timeoutMs = -1);

    // Waits for data (timeoutMs -1: no limit), then one receive of at most capacity
    // bytes. Returns the count, -1 on failure or when the peer closed, 0 at once for a
    // null buffer or capacity 0, and 0 when nothing came within timeoutMs.
    int Receive(void* buffer, int capacity, int timeoutMs = -1);

    // The bytes sent that the peer's TCP has not acknowledged yet (0: all delivered to
    // the peer's system), or -1 when not connected, the connection failed (a reset
    // came, an error, or it was given up) or the system cannot tell (TellsAcknowledged).
    int UnacknowledgedBytes();

    // Whether the system tells, on this connection, which bytes the peer acknowledged
    // (Linux; Windows 10 1703 and later). Where it does not (an older Windows, Wine),
    // the send buffer is kept small, and only the peer's own close after the end of the
    // stream can show that it took every byte.
    bool TellsAcknowledged() const { return tellsAcknowledged_.load(); }
    // The bytes of the stream that the peer acknowledged, also after it reset the
    // connection; -1 when not connected or the system cannot tell.
    int64_t AcknowledgedBytes();
    // Lets a test meet, on a system that tells, a connection whose system does not
    // (from the next Connect on).
    void SetAcknowledgementsUntold(bool untold) { acknowledgementsUntold_.store(untold); }

    // Ends the sending direction only (a half-close): the peer reads the end of the
    // stream after the last byte and may still answer. False when not connected or the
    // system refused.
    bool ShutdownSend();

    // How the peer's side of the connection stands after WaitPeerEnd.
    enum class PeerEnd {
        kStillOpen,  // neither closed nor reset within the wait
        kClosed,     // the peer closed its side cleanly
        kFailed,     // a reset, an error, or the connection was given up (or none)
    };
    // Waits up to timeoutMs (-1: no limit) for the peer to end its side, reading and
    // dropping whatever it sends meanwhile. Wakes as soon as the peer closes or resets.
    PeerEnd WaitPeerEnd(int timeoutMs);

    // Ends the connection, if any. Safe from another thread while Send or Receive
    // blocks: that call then returns -1. A Connect in progress on another thread is
    // abandoned too (it returns false).
    void Disconnect();

    bool IsConnected() const { return socket_.load() != kNoSocket; }

    // Lets a test stand in a short wait for the receiver's answer to Connect.
    void SetConnectTimeoutMs(int ms) { connectTimeoutMs_.store(ms); }

    // Notifications of a receive loop that nothing starts.
    virtual void OnDataReceived(const uint8_t* data, int length);
    virtual void OnLinkEvent(int event, intptr_t argument);
    virtual void ReceiveLoop();

    // Helpers used by Connect. host null: the local computer.
    static bool MakeAddress(const std::string* host, const std::string& port, SocketAddress& out);
    static uint32_t ResolveHost(const std::string* host);  // host byte order
    static uint16_t ResolvePort(const std::string& port);
    static bool GetLocalHostName(std::string* out);

  private:
    // A blocking call holds the socket while it runs, so that Disconnect on another
    // thread can shut it down (which wakes the call) without closing a descriptor
    // number that the call still uses and that the system might hand out again.
    SocketHandle Acquire();
    void Release();
    void CloseSocket(SocketHandle socket);  // mutex_ held

    std::atomic<SocketHandle> socket_{kNoSocket};
    std::atomic<int> connectTimeoutMs_{kDefaultConnectTimeoutMs};
    std::atomic<ConnectFailure> connectFailure_{ConnectFailure::kNone};
    std::atomic<uint64_t> sentTotal_{0};  // bytes the system took on this connection
    std::atomic<bool> sendShutDown_{false};
    std::atomic<bool> tellsAcknowledged_{false};
    std::atomic<bool> acknowledgementsUntold_{false};
    std::mutex mutex_;
    int users_ = 0;
    std::vector<SocketHandle> retired_;  // shut down, closed when the last call leaves
    SocketHandle connecting_ = kNoSocket;
    bool connectAbandoned_ = false;
};

class CSocketManager : public CSocketComm {
  public:
    void OnDataReceived(const uint8_t* data, int length) override;
    void OnLinkEvent(int event, intptr_t argument) override;
};

}  // namespace qxv
