/*
 * Runs a small threaded TCP server on the loopback interface. One thread accepts, and each
 * connection gets a worker thread that runs the handler on a Connection and then marks its log
 * entry finished. Reads and writes poll the socket together with wakeFd_, which Stop makes
 * readable and nothing drains, so one write wakes all waiting threads. mutex_ guards the logs and
 * the stop flag, and changed_ wakes the callers of the Wait methods. Stop must join the accept
 * thread before the workers, and both before it closes the descriptors they poll.
 */
#include "sim/tcp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qxv {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for a wait of timeoutMs (< 0: no limit).
int LeftMs(int timeoutMs, Clock::time_point deadline) {
    if (timeoutMs < 0) {
        return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0 because poll takes a negative time-out as "no limit": a deadline missed by 5 ms
    // would otherwise wait forever.
    return left > 0 ? static_cast<int>(left) : 0;
}

// For a negative timeoutMs the result is simply now; LeftMs returns -1 in that case without
// looking at the deadline.
Clock::time_point DeadlineOf(int timeoutMs) {
    return Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

}  // namespace

// ---- Connection

int TcpPeer::Connection::Wait(short events, int timeoutMs) {
    // After Close the descriptor is -1. poll ignores negative descriptors, so without this check
    // the call would wait for the stop signal alone.
    if (fd_ < 0) {
        return -1;
    }
    const auto deadline = DeadlineOf(timeoutMs);
    for (;;) {
        pollfd entries[2] = {{fd_, events, 0}, {peer_.wakeFd_, POLLIN, 0}};
        const int result = poll(entries, 2, LeftMs(timeoutMs, deadline));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // The stop signal is tested first, so it wins even when data are waiting. A hang-up or
        // error on fd_ counts as ready, and the following recv or send then reports it.
        if (result < 0 || entries[1].revents != 0) {
            return -1;
        }
        return result == 0 ? 0 : 1;
    }
}

std::string TcpPeer::Connection::ReadSome(int timeoutMs) {
    return ReadExact(0, timeoutMs);
}

std::string TcpPeer::Connection::ReadExact(size_t size, int timeoutMs) {
    // size 0 stands for "what one receive delivers" (ReadSome).
    const bool once = size == 0;
    // Fixed once for the whole call: with 5000 ms, a first piece after 3000 ms leaves 2000 ms for
    // the rest.
    const auto deadline = DeadlineOf(timeoutMs);
    std::string got;
    char buffer[65536];
    while (once || got.size() < size) {
        if (Wait(POLLIN, LeftMs(timeoutMs, deadline)) != 1) {
            break;
        }
        // Asks for no more than is still missing, so later bytes stay queued for the next read.
        // For size 100000 the first receive takes up to 65536 bytes; if it gets them all, the next
        // asks for 34464.
        const size_t room = once ? sizeof buffer : std::min(sizeof buffer, size - got.size());
        const ssize_t count = recv(fd_, buffer, room, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the client closed its side, a negative count that the link failed. Both end the
        // read with what has come so far.
        if (count <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(count));
        {
            // Received may read the log from another thread meanwhile. The entry is looked up by
            // index under the lock because a new connection can make logs_ reallocate.
            std::lock_guard lock(peer_.mutex_);
            peer_.logs_[index_].bytes.append(buffer, static_cast<size_t>(count));
        }
        if (once) {
            break;
        }
    }
    return got;
}

std::string TcpPeer::Connection::ReadUntilClosed() {
    std::string all;
    for (;;) {
        std::string piece = ReadSome();
        // Without a time-out, an empty piece can only mean the end of the link, a failure or a
        // stop.
        if (piece.empty()) {
            return all;
        }
        all += piece;
    }
}

bool TcpPeer::Connection::Write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (Wait(POLLOUT, -1) != 1) {
            return false;
        }
        // MSG_DONTWAIT keeps the waiting inside Wait, where a stop can end it; a blocking send of
        // a large piece would not notice one. MSG_NOSIGNAL turns a broken link into an error
        // instead of a SIGPIPE.
        const ssize_t count =
            send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

void TcpPeer::Connection::Close() {
    if (fd_ >= 0) {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        // Makes a second Close harmless: the worker calls it after every handler, including those
        // that have closed already.
        fd_ = -1;
    }
}

void TcpPeer::Connection::StaySilent() {
    // Only the stop signal is watched: a client that goes away must not turn this
    // into a busy loop on a socket that stays "hung up".
    pollfd entry{peer_.wakeFd_, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

bool TcpPeer::Connection::Stopping() const {
    std::lock_guard lock(peer_.mutex_);
    return peer_.stopping_;
}

// ---- ready-made handlers

TcpPeer::Handler TcpPeer::Record() {
    return [](Connection& connection) { connection.ReadUntilClosed(); };
}

TcpPeer::Handler TcpPeer::CloseAtOnce() {
    return [](Connection& connection) { connection.Close(); };
}

TcpPeer::Handler TcpPeer::StaySilent() {
    return [](Connection& connection) { connection.StaySilent(); };
}

TcpPeer::Handler TcpPeer::Script(std::vector<Step> steps, Then then) {
    return [steps = std::move(steps), then](Connection& connection) {
        for (const Step& step : steps) {
            // A step with expect 0 must skip the read, since ReadExact takes size 0 as "one
            // receive" and would wait for data. Returning early ends the handler, and the worker
            // then closes the connection.
            if (step.expect > 0 && connection.ReadExact(step.expect).size() < step.expect) {
                return;
            }
            if (!step.reply.empty() && !connection.Write(step.reply)) {
                return;
            }
        }
        switch (then) {
            case Then::kRecord:
                connection.ReadUntilClosed();
                break;
            case Then::kClose:
                connection.Close();
                break;
            case Then::kStaySilent:
                connection.StaySilent();
                break;
        }
    };
}

// ---- the peer

TcpPeer::TcpPeer(Handler handler) : handler_(std::move(handler)) {
    // When listening fails no thread starts and port_ stays 0; Stop still closes whatever Listen
    // had opened.
    if (Listen(SOMAXCONN)) {
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    }
}

TcpPeer::TcpPeer(NoAccept) {
    // With a backlog of 0 the system queues one connection; ours fills that place, so
    // the system drops every further connection request unanswered.
    if (!Listen(0)) {
        return;
    }
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    // The system completes this connection by itself, so connect succeeds although nobody calls
    // accept.
    if (filler < 0 ||
        connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (filler >= 0) {
            close(filler);
        }
        port_ = 0;
        return;
    }
    spareFds_.push_back(filler);
}

std::unique_ptr<TcpPeer> TcpPeer::Unanswering() {
    return std::unique_ptr<TcpPeer>(new TcpPeer(NoAccept{}));
}

TcpPeer::~TcpPeer() {
    Stop();
}

bool TcpPeer::Listen(int backlog) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (wakeFd_ < 0 || listenFd_ < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0, so bind lets the system choose one and getsockname reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, backlog) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

void TcpPeer::AcceptLoop() {
    for (;;) {
        pollfd entries[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || entries[1].revents != 0) {
            return;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        // Entries are not removed from logs_, so the index stays valid for the peer's lifetime,
        // also after the connection has ended.
        const size_t index = logs_.size();
        logs_.emplace_back();
        workers_.emplace_back([this, index, fd] {
            Connection connection(*this, index, fd);
            handler_(connection);
            // Closed before finished is set, so once WaitFinished returns true the client's
            // connection has been ended too.
            connection.Close();
            std::lock_guard done(mutex_);
            logs_[index].finished = true;
            changed_.notify_all();
        });
        changed_.notify_all();
    }
}

size_t TcpPeer::Accepted() const {
    std::lock_guard lock(mutex_);
    return logs_.size();
}

bool TcpPeer::WaitAccepted(size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return logs_.size() >= count; });
}

bool TcpPeer::WaitFinished(size_t index, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return index < logs_.size() && logs_[index].finished; });
}

std::string TcpPeer::Received(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < logs_.size() ? logs_[index].bytes : std::string();
}

void TcpPeer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        // Set before the wake-up, so a handler that is woken by it already sees Stopping() return
        // true.
        stopping_ = true;
    }
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    // The accept thread has ended, so no worker is added any more.
    for (std::thread& worker : workers_) {
        // Joined without holding mutex_: each worker needs it to mark its entry finished, and
        // holding it here would deadlock. A handler that does not return keeps Stop waiting.
        worker.join();
    }
    workers_.clear();
    for (int fd : spareFds_) {
        close(fd);
    }
    spareFds_.clear();
    for (int* fd : {&listenFd_, &wakeFd_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace qxv
