#pragma once
// A TCP peer on the loopback interface for tests and simulated receivers. It listens on
// 127.0.0.1 with a port the system picks, runs a handler for every connection it
// accepts (each on its own thread) and records every byte it reads.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qxv {

class TcpPeer {
  public:
    // One accepted connection, as its handler sees it. Every read waits until data
    // come, the client closes, the time-out (timeoutMs < 0: none) runs out or the peer
    // stops; what was read is added to the connection's record.
    class Connection {
      public:
        // What one receive delivers; empty when nothing came.
        std::string ReadSome(int timeoutMs = -1);
        // Exactly size bytes unless the link ends or the time-out (for the whole call)
        // runs out first; then what came.
        std::string ReadExact(size_t size, int timeoutMs = -1);
        // Everything until the client closes or the peer stops.
        std::string ReadUntilClosed();
        // All of bytes; false when the link broke or the peer stopped.
        bool Write(std::string_view bytes);
        // Ends the connection (both directions); later reads and writes fail.
        void Close();
        // Holds the connection without reading or writing until the peer stops.
        void StaySilent();

        bool Stopping() const;

      private:
        friend class TcpPeer;
        Connection(TcpPeer& peer, size_t index, int fd) : peer_(peer), index_(index), fd_(fd) {}
        // 1: fd ready, 0: time-out, -1: the peer stops or the wait failed.
        int Wait(short events, int timeoutMs);

        TcpPeer& peer_;
        size_t index_;
        int fd_;
    };
    using Handler = std::function<void(Connection&)>;

    // One step of a scripted exchange: wait for expect bytes, then send reply.
    struct Step {
        size_t expect;
        std::string reply;
    };
    enum class Then { kRecord, kClose, kStaySilent };

    // Ready-made handlers.
    static Handler Record();       // reads until the client closes
    static Handler CloseAtOnce();  // accepts, then closes
    static Handler StaySilent();   // reads nothing, sends nothing
    static Handler Script(std::vector<Step> steps, Then then = Then::kRecord);

    // Listens on 127.0.0.1 port 0. Port() is 0 when that failed.
    explicit TcpPeer(Handler handler = Record());
    // A listener that never accepts and whose queue is already full: a client's
    // connection attempt gets no answer, as with a receiver that is switched off.
    static std::unique_ptr<TcpPeer> Unanswering();
    ~TcpPeer();  // Stop
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    uint16_t Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }

    // Connections accepted so far.
    size_t Accepted() const;
    // Waits until count connections were accepted; false on time-out.
    bool WaitAccepted(size_t count, int timeoutMs = 10000) const;
    // Waits until the handler of connection index has returned; false on time-out.
    bool WaitFinished(size_t index, int timeoutMs = 10000) const;
    // The bytes read so far on connection index.
    std::string Received(size_t index = 0) const;

    // Ends every connection and the listener and joins the threads. Idempotent.
    void Stop();

  private:
    struct ConnectionLog {
        std::string bytes;
        bool finished = false;
    };
    struct NoAccept {};
    explicit TcpPeer(NoAccept);
    bool Listen(int backlog);
    void AcceptLoop();

    Handler handler_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // readable once the peer stops
    uint16_t port_ = 0;
    std::vector<int> spareFds_;  // the queue filler of an unanswering listener
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ConnectionLog> logs_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

}  // namespace qxv
