/*
 * Plays the receiving end of a TCP upgrade and can be told through its options to misbehave. One
 * thread accepts clients and serves them one after another: it reads a fixed-size request record,
 * checks it, sends a reply record and then takes the package stream, comparing it with the
 * expected package. Serve fills a session with what happened, and AcceptLoop publishes it under
 * mutex_ and notifies the waiters. Waits for input also watch a pipe that Stop writes to and
 * nobody reads, so it stays readable once stopped. Start must succeed before clients can connect,
 * and Stop joins the thread before closing the descriptors.
 */
#include "sim/tcp_upgrade_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/text.h"
#include "package/package_format.h"

namespace qxv {

namespace {

// Request and reply share one layout: magic at 0, model at 4 (24 bytes), record type at 36,
// handshake word at 40 (24 bytes) and package size at 108, whose 4 bytes end the record at 112.
constexpr size_t kRecordSize = 112;
constexpr uint32_t kMagic = 0x0A0B0C0D;
constexpr size_t kStreamBuffer = 1 << 18;
// The receive buffer of a service that stops taking the stream (the system doubles it).
constexpr int kSmallReceiveBuffer = 4096;

struct Handshake {
    const char* word;
    const char* reply;
};
constexpr Handshake kHandshakes[] = {{"REBOOT_UPDATED", "REBOOT_UPDATED_QX_RSP"},
                                     {"QX_VX_TCP", "QX_VX_TCP_QX_RSP"}};

// Takes the descriptor by reference and resets it to -1, so closing the same variable again does
// nothing.
void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Closing with unread data or a zero linger sends a reset: the client's next send fails.
void Abort(int fd) {
    // This only sets the option. The reset goes out when AcceptLoop closes the descriptor after
    // Serve has returned.
    linger lin{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
}

}  // namespace

TcpUpgradeService::TcpUpgradeService(TcpUpgradeOptions options) : options_(std::move(options)) {}

TcpUpgradeService::~TcpUpgradeService() {
    Stop();
}

bool TcpUpgradeService::Start(const std::string& host, uint16_t port) {
    // The thread stays joinable until Stop joins it, so a second Start needs a Stop first.
    if (thread_.joinable()) {
        error_ = "already running";
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Accepts dotted IPv4 addresses only; a host name is not resolved and ends here.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error_ = "not an IPv4 address: " + host;
        return false;
    }
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    const int yes = 1;
    // Lets a fixed port be bound again while connections of an earlier run still linger in
    // TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Applies when the service stops reading early, so that the client cannot hand over much data
    // that nobody takes. A close with a delay keeps the normal buffer.
    if (options_.holdStream || (options_.closeAfterBytes >= 0 && options_.resetDelayMs == 0)) {
        // Set before listening: accepted connections inherit it and announce a window
        // that fits it.
        setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &kSmallReceiveBuffer,
                   sizeof kSmallReceiveBuffer);
    }
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 4) != 0) {
        // The text is built before CloseFd, which could change errno.
        error_ = Format("cannot listen on %s:%u: %s", host.c_str(), port, std::strerror(errno));
        CloseFd(listenFd_);
        return false;
    }
    socklen_t length = sizeof address;
    // Reads the port back, since with port 0 the system has picked one.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The pipe must exist before the thread starts, because WaitReadable polls its read end from
    // the first call.
    if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        CloseFd(listenFd_);
        return false;
    }
    stop_ = false;
    thread_ = std::thread(&TcpUpgradeService::AcceptLoop, this);
    return true;
}

void TcpUpgradeService::Stop() {
    // Set before the byte is written, so a thread woken by the pipe finds the flag already up.
    stop_ = true;
    if (wakeFds_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(wakeFds_[1], &byte, 1);
    }
    // The thread still polls these descriptors, so they are closed only after it has ended.
    if (thread_.joinable()) {
        thread_.join();
    }
    CloseFd(listenFd_);
    CloseFd(wakeFds_[0]);
    CloseFd(wakeFds_[1]);
}

std::vector<TcpUpgradeSession> TcpUpgradeService::Sessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_;
}

bool TcpUpgradeService::WaitSessions(size_t count, int timeoutMs) const {
    // Counts ended connections, failed ones included, whereas WaitRequests counts accepted
    // requests and can return while the connection is still being served.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return sessions_.size() >= count; });
}

bool TcpUpgradeService::WaitRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_ >= count; });
}

void TcpUpgradeService::SetOnSession(std::function<void(const TcpUpgradeSession&)> onSession) {
    std::lock_guard<std::mutex> lock(mutex_);
    onSession_ = std::move(onSession);
}

// Returns 1 when fd is ready, 0 on a stop and -1 when poll fails. A stop wins over waiting data,
// and a hang-up counts as ready, so the caller's recv or accept finds out.
int TcpUpgradeService::WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    for (;;) {
        if (stop_.load()) {
            return 0;
        }
        const int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return -1;
        }
        if (fds[1].revents != 0) {
            return 0;
        }
        return 1;
    }
}

// Returns true after the full pause and false when a stop cuts it short. An interrupted poll goes
// round again with the time that is left.
bool TcpUpgradeService::PauseUnlessStopped(int ms) {
    pollfd wake{wakeFds_[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        if (poll(&wake, 1, static_cast<int>(left.count())) > 0) {
            return false;
        }
    }
    return false;
}

bool TcpUpgradeService::ReadExact(int fd, uint8_t* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        if (WaitReadable(fd) != 1) {
            return false;
        }
        const ssize_t n = recv(fd, buffer + got, size - got, 0);
        // A client that closes in the middle of a record gives n == 0 and so false, even if part
        // of the buffer is filled.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool TcpUpgradeService::WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
        // connection an error here instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void TcpUpgradeService::AcceptLoop() {
    while (!stop_.load()) {
        if (WaitReadable(listenFd_) != 1) {
            return;
        }
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Further clients wait in the listen queue until this one is done. The connection is
        // closed before its session is published, so whoever sees the session knows the line is
        // down.
        TcpUpgradeSession session = Serve(fd);
        CloseFd(fd);
        std::function<void(const TcpUpgradeSession&)> onSession;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sessions_.push_back(session);
            onSession = onSession_;
        }
        changed_.notify_all();
        // Called from a copy and without the lock, so the callback may itself use Sessions or
        // SetOnSession. It runs on the service thread and must not call Stop, which joins that
        // thread.
        if (onSession) {
            onSession(session);
        }
    }
}

TcpUpgradeSession TcpUpgradeService::Serve(int fd) {
    TcpUpgradeSession s;
    uint8_t request[kRecordSize] = {};
    if (!ReadExact(fd, request, kRecordSize)) {
        s.problem = "the request record did not come whole";
        return s;
    }
    s.model = std::string(FieldText(reinterpret_cast<const char*>(request + 4), 24));
    s.word = std::string(FieldText(reinterpret_cast<const char*>(request + 40), 24));
    s.announcedSize = ReadLe32(request + 108);
    const Handshake* handshake = nullptr;
    for (const Handshake& h : kHandshakes) {
        if (s.word == h.word) {
            handshake = &h;
        }
    }
    // The first failed check names the problem. An empty model or package in the options switches
    // off its check, and an announced size can then be anything.
    if (ReadLe32(request) != kMagic) {
        s.problem = Format("bad magic 0x%08X", ReadLe32(request));
    } else if (ReadLe32(request + 36) != 1) {
        s.problem = Format("record type %u, expected 1", ReadLe32(request + 36));
    } else if (handshake == nullptr) {
        s.problem = "unknown handshake word \"" + s.word + "\"";
    } else if (!options_.model.empty() && s.model != options_.model) {
        s.problem = "model \"" + s.model + "\", expected \"" + options_.model + "\"";
    } else if (!options_.package.empty() && s.announcedSize != options_.package.size()) {
        s.problem = Format("announced %u bytes, the package has %zu", s.announcedSize,
                           options_.package.size());
    }
    // A refused request gets no reply; the client just sees the connection close.
    if (!s.problem.empty()) {
        return s;
    }
    s.requestOk = true;
    {
        // Counted before the reply, so WaitRequests also works for a client that is never
        // answered.
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_;
    }
    changed_.notify_all();

    if (options_.neverAnswer) {
        // Hold the line: nothing is sent until the client gives up or the service stops.
        uint8_t sink[4096];
        while (WaitReadable(fd) == 1 && recv(fd, sink, sizeof sink, 0) > 0) {
        }
        s.problem = "never answered";
        return s;
    }

    // Runs on the service thread with no lock held, and the reply waits until it returns.
    if (options_.beforeReply) {
        options_.beforeReply();
    }
    uint8_t reply[kRecordSize] = {};
    // The swapped value holds the same four bytes in reverse order.
    WriteLe32(reply, options_.swappedMagic ? 0x0D0C0B0A : kMagic);
    std::memcpy(reply + 4, request + 4, 24);
    // Type 1 marks a request and type 2 a reply, so the wrong type makes the reply look like
    // another request.
    WriteLe32(reply + 36, options_.wrongType ? 1 : 2);
    // The wrong word is a valid reply to the other handshake: a client that sent QX_VX_TCP gets
    // REBOOT_UPDATED_QX_RSP.
    const Handshake& other = handshake == &kHandshakes[0] ? kHandshakes[1] : kHandshakes[0];
    const char* word = options_.wrongWord ? other.reply : handshake->reply;
    // The longer reply word has 21 characters and fits the 24-byte field; the zeroed record
    // supplies its terminator.
    std::memcpy(reply + 40, word, std::strlen(word));
    WriteLe32(reply + 108, s.announcedSize);
    bool written = false;
    if (options_.splitReply) {
        const int noDelay = 1;
        // Switches off the merging of small writes. The cut at 100 falls before the size field at
        // 108, so a client that takes a single receive for the whole record lacks the size.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        written = WriteAll(fd, reply, 100);
        // Let the first piece leave on its own before the rest follows.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        written = written && WriteAll(fd, reply + 100, 12);
    } else {
        written = WriteAll(fd, reply, kRecordSize);
    }
    if (!written) {
        s.problem = "the reply could not be sent";
        return s;
    }

    if (options_.holdStream) {
        // Take nothing: wait for the client to go (a reset or its close) or the service
        // to stop, without reading.
        pollfd fds[2] = {{fd, POLLRDHUP, 0}, {wakeFds_[0], POLLIN, 0}};
        while (!stop_.load() && (poll(fds, 2, -1) >= 0 || errno == EINTR) && fds[0].revents == 0 &&
               fds[1].revents == 0) {
        }
        s.problem = "took no stream byte";
        return s;
    }

    std::vector<uint8_t> buffer(kStreamBuffer);
    // Stays true when no package is given, and then only the byte count decides. An announced size
    // of 0 gives the loop below no end of its own, so it reads until the client closes.
    bool matches = true;
    // A receiver that has the whole package closes at once: the client's wait after
    // its last byte ends then.
    while (s.streamBytes < s.announcedSize || s.announcedSize == 0) {
        if (stop_.load()) {
            s.problem = "stopped";
            break;
        }
        size_t want = buffer.size();
        // With closeAfterBytes 1000 and 600 bytes taken, at most 400 are asked for. The minimum of
        // 1 serves closeAfterBytes 0: a receive of no bytes would return 0 and look like the
        // client's close, so one byte is taken before the connection ends.
        if (options_.closeAfterBytes >= 0) {
            // Take the first part only, however much is waiting.
            want = std::min<uint64_t>(
                want, std::max<int64_t>(options_.closeAfterBytes - s.streamBytes, 1));
        }
        // What is waiting is taken at once; the wait (which a stop ends) is for when
        // nothing is.
        const ssize_t n = recv(fd, buffer.data(), want, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ready = WaitReadable(fd);
            if (ready != 1) {
                s.problem = ready == 0 ? "stopped" : "wait failed";
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The client closed or the link failed. No problem is set here; the count check after the
        // loop reports a stream that is too short.
        if (n <= 0) {
            break;
        }
        const auto got = static_cast<size_t>(n);
        s.lastByteAt = std::chrono::steady_clock::now();
        if (s.streamBytes == 0) {
            s.firstByteAt = s.lastByteAt;
        }
        if (!options_.package.empty()) {
            const uint64_t at = s.streamBytes;
            // The bounds test comes first, so memcmp does not read past the package. With a
            // package of 1000 bytes, 200 bytes arriving at 900 would reach 1100 and count as a
            // difference. Once false, matches stays false.
            matches = matches && at + got <= options_.package.size() &&
                      std::memcmp(options_.package.data() + at, buffer.data(), got) == 0;
        }
        s.streamBytes += got;
        if (options_.closeAfterBytes >= 0 &&
            s.streamBytes >= static_cast<uint64_t>(options_.closeAfterBytes)) {
            // Nothing is read during the pause, so the client can go on sending into the buffers
            // before the reset hits it.
            if (options_.resetDelayMs > 0 && !PauseUnlessStopped(options_.resetDelayMs)) {
                s.problem = "stopped";
                return s;
            }
            Abort(fd);
            s.problem =
                Format("closed after %llu bytes", static_cast<unsigned long long>(s.streamBytes));
            return s;
        }
    }
    if (options_.stayOpen && s.problem.empty()) {
        // Hold the connection without closing it: the client's end of the stream goes
        // unanswered until the client resets the connection or the service stops.
        pollfd fds[2] = {{fd, POLLRDHUP, 0}, {wakeFds_[0], POLLIN, 0}};
        while (!stop_.load() && (poll(fds, 2, -1) >= 0 || errno == EINTR) && fds[1].revents == 0 &&
               (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
            // Once the client has closed its sending side, POLLRDHUP would be reported by every
            // poll and the loop would spin. With events at 0, poll still reports errors and a full
            // hang-up.
            if ((fds[0].revents & POLLRDHUP) != 0) {
                fds[0].events = 0;
            }
        }
    }
    // A receive is not cut at the announced size, so surplus bytes that came with the last piece
    // make the count differ and fail the session.
    s.streamMatches = matches && s.streamBytes == s.announcedSize;
    // A problem noted earlier, such as "stopped", is kept. A stop while the connection is only
    // held open sets none, so a stream that came whole still counts as complete.
    if (s.problem.empty() && !s.streamMatches) {
        s.problem = Format("the stream held %llu bytes, %u were announced%s",
                           static_cast<unsigned long long>(s.streamBytes), s.announcedSize,
                           matches ? "" : ", and they differ from the package");
    }
    s.complete = s.problem.empty();
    return s;
}

}  // namespace qxv
