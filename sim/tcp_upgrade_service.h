#pragma once
// A slave-family receiver's TCP upgrade service on a loopback port. For each
// connection it reads the 112-byte request record, checks it (magic, type 1, one of
// the two handshake words, the model, the announced size), answers with the reply
// record, then takes the package stream and compares it with the announced size and,
// when given, with the package itself. It closes the connection as soon as it has the
// announced size (or when the client closes first). Faults are switched on by the
// options.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxv {

struct TcpUpgradeOptions {
    std::string model;             // the model the request must carry; empty: any
    std::vector<uint8_t> package;  // the bytes the stream must hold; empty: size only
    bool splitReply = false;       // the reply in two writes (100 bytes, then 12)
    bool wrongType = false;        // the reply carries record type 1
    bool wrongWord = false;        // the reply carries the other handshake's reply word
    bool swappedMagic = false;     // the reply's magic in the other byte order
    bool neverAnswer = false;      // read the request, then hold the line without a word
    bool holdStream = false;       // answer, then take no byte of the stream
    bool stayOpen = false;         // take the whole package, then never close
    int64_t closeAfterBytes = -1;  // >= 0: close (with a reset) once that much came
    // With holdStream or closeAfterBytes the service's receive buffer is kept small, so
    // its TCP cannot acknowledge a package that it never took: the client sees that the
    // bytes were not delivered whatever the timing.
    // With closeAfterBytes: an application slow to give up. It waits this long after
    // taking that much before its reset, and its receive buffer keeps the system's size,
    // so its TCP has acknowledged a package that fits before the reset comes.
    int resetDelayMs = 0;
    // Called on the service's thread with a valid request, before the reply is written:
    // the client is waiting for the reply now.
    std::function<void()> beforeReply;
};

// What one connection showed.
struct TcpUpgradeSession {
    bool requestOk = false;
    std::string problem;  // why the request or the stream was refused; empty if all went well
    std::string model;
    std::string word;
    uint32_t announcedSize = 0;
    uint64_t streamBytes = 0;
    bool streamMatches = false;  // the stream equals the package (or its announced size)
    bool complete = false;       // the request was answered and the whole package came
    // When the stream's first and last bytes came (for throughput figures).
    std::chrono::steady_clock::time_point firstByteAt{};
    std::chrono::steady_clock::time_point lastByteAt{};
};

class TcpUpgradeService {
  public:
    explicit TcpUpgradeService(TcpUpgradeOptions options = {});
    ~TcpUpgradeService();  // Stop
    TcpUpgradeService(const TcpUpgradeService&) = delete;
    TcpUpgradeService& operator=(const TcpUpgradeService&) = delete;

    // Listens on host:port (port 0: the system picks) and serves connections one after
    // another on a thread of its own. False when the address cannot be bound.
    bool Start(const std::string& host = "127.0.0.1", uint16_t port = 0);
    void Stop();  // ends the connection in progress and the listener; idempotent

    uint16_t Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    std::string LastError() const { return error_; }

    std::vector<TcpUpgradeSession> Sessions() const;
    // Waits until count valid requests have come (their sessions may still run).
    bool WaitRequests(size_t count, int timeoutMs = 10000) const;
    // Waits until count sessions have ended; false on time-out.
    bool WaitSessions(size_t count, int timeoutMs = 10000) const;
    // Called with each session as it ends (on the service's thread).
    void SetOnSession(std::function<void(const TcpUpgradeSession&)> onSession);

  private:
    void AcceptLoop();
    TcpUpgradeSession Serve(int fd);
    // 1: readable, 0: stop, -1: failure.
    int WaitReadable(int fd);
    // Waits ms unless the service stops first; false when it stops.
    bool PauseUnlessStopped(int ms);
    bool ReadExact(int fd, uint8_t* buffer, size_t size);
    bool WriteAll(int fd, const uint8_t* data, size_t size);

    TcpUpgradeOptions options_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::string error_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<TcpUpgradeSession> sessions_;
    size_t requests_ = 0;
    std::function<void(const TcpUpgradeSession&)> onSession_;
};

}  // namespace qxv
