#pragma once
// The PC's side of the TCP link to a slave-family receiver: one IPv4 stream
// connection with blocking, synchronous operations.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace qxv {

class CSocketComm {
public:
    CSocketComm() = default;
    virtual ~CSocketComm();  // Disconnect
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    // Connects to host (dotted IPv4 or a name) and port (digits or a service name).
    // False when a connection is already held or connecting fails (no socket left open).
    // Gives up after about 21 s.
    bool Connect(const std::string& host, const std::string& port);

    // Waits until writable (timeoutMs -1: no limit), then one send. Returns the count
    // accepted, 0 on time-out, no connection or no data, -1 on a system error.
    int Send(const void* data, int length, int timeoutMs = -1);

    // Waits for data, then one receive of at most capacity bytes. Returns the count,
    // -1 on failure or when the peer closed, 0 at once for a null buffer or capacity 0.
    int Receive(void* buffer, int capacity);

    // Ends the connection, if any. Safe from another thread while Send or Receive
    // blocks: that call then returns -1.
    void Disconnect();

    bool IsConnected() const { return socket_.load() >= 0; }

    // Notifications of a receive loop that nothing starts.
    virtual void OnDataReceived(const uint8_t* data, int length);
    virtual void OnLinkEvent(int event, intptr_t argument);
    virtual void ReceiveLoop();

    // Helpers used by Connect. host null: the local computer.
    static bool MakeAddress(const std::string* host, const std::string& port, sockaddr_in& out);
    static uint32_t ResolveHost(const std::string* host);  // host byte order
    static uint16_t ResolvePort(const std::string& port);
    static bool GetLocalHostName(std::string* out);

private:
    std::atomic<int> socket_{-1};
};

class CSocketManager : public CSocketComm {
public:
    void OnDataReceived(const uint8_t* data, int length) override;
    void OnLinkEvent(int event, intptr_t argument) override;
};

}  // namespace qxv
