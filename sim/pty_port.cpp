#include "sim/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace qxv {

namespace {

// A fresh slave is in cooked mode with echo: bytes the board wrote before the driver
// made the line raw would come back to the board. Making it raw here closes that gap.
bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

constexpr int kWriteStallMs = 10000;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<PtyPort> PtyPort::Open(const std::string& linkPath) {
    std::unique_ptr<PtyPort> port(new PtyPort());
    char name[PATH_MAX] = {};
    if (openpty(&port->masterFd_, &port->slaveFd_, name, nullptr, nullptr) != 0) {
        port->masterFd_ = port->slaveFd_ = -1;
        return nullptr;
    }
    fcntl(port->masterFd_, F_SETFD, FD_CLOEXEC);
    fcntl(port->slaveFd_, F_SETFD, FD_CLOEXEC);
    port->devicePath_ = name;
    if (!MakeRaw(port->slaveFd_)) {
        return nullptr;
    }
    // The master is non-blocking so that a board never hangs on a driver that stopped
    // reading; Write waits for room instead.
    int flags = fcntl(port->masterFd_, F_GETFL);
    fcntl(port->masterFd_, F_SETFL, flags | O_NONBLOCK);
    if (!linkPath.empty()) {
        unlink(linkPath.c_str());
        if (symlink(name, linkPath.c_str()) != 0) {
            return nullptr;
        }
        port->linkPath_ = linkPath;
    }
    return port;
}

int PtyPort::Read(uint8_t* buffer, size_t capacity, int timeoutMs) {
    if (masterFd_ < 0 || vanished_.load()) {
        return -1;
    }
    if (capacity == 0) {
        return 0;
    }
    if (const int n = TakeReadAhead(buffer, capacity); n > 0) {
        return n;
    }
    const int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        uint8_t chunk[4096];
        const bool direct = capacity >= sizeof chunk;
        ssize_t n = read(masterFd_, direct ? buffer : chunk, direct ? capacity : sizeof chunk);
        if (n > 0 && direct) {
            return static_cast<int>(n);
        }
        if (n > 0) {
            const size_t mine = std::min(static_cast<size_t>(n), capacity);
            std::memcpy(buffer, chunk, mine);
            if (static_cast<size_t>(n) > mine) {
                std::lock_guard<std::mutex> lock(readAheadMutex_);
                readAhead_.assign(chunk + mine, chunk + n);
                readAheadAt_ = 0;
            }
            return static_cast<int>(mine);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // EIO: the last holder of the slave closed it. This object keeps the slave
            // open, so that only happens after Vanish.
            return -1;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            return 0;
        }
        pollfd pfd{masterFd_, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR) {
            return -1;
        }
    }
}

int PtyPort::TakeReadAhead(uint8_t* buffer, size_t capacity) {
    std::lock_guard<std::mutex> lock(readAheadMutex_);
    const size_t n = std::min(capacity, readAhead_.size() - readAheadAt_);
    if (n == 0) {
        return 0;
    }
    std::memcpy(buffer, readAhead_.data() + readAheadAt_, n);
    readAheadAt_ += n;
    if (readAheadAt_ == readAhead_.size()) {
        readAhead_.clear();
        readAheadAt_ = 0;
    }
    return static_cast<int>(n);
}

bool PtyPort::ReadByte(uint8_t& byte, int timeoutMs) {
    return Read(&byte, 1, timeoutMs) == 1;
}

size_t PtyPort::ReadExact(uint8_t* buffer, size_t size, int timeoutMs) {
    const int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    size_t got = 0;
    while (got < size) {
        const int64_t left = deadline - NowMs();
        int n = Read(buffer + got, size - got, left > 0 ? static_cast<int>(left) : 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

bool PtyPort::Write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (masterFd_ < 0 || vanished_.load()) {
            return false;
        }
        ssize_t n = write(masterFd_, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The driver stopped reading and the line's buffer is full: give up after a
            // while rather than hang the board.
            pollfd pfd{masterFd_, POLLOUT, 0};
            int r = poll(&pfd, 1, kWriteStallMs);
            if (r == 0 || (r < 0 && errno != EINTR)) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

bool PtyPort::WriteText(std::string_view text) {
    return Write(text.data(), text.size());
}

void PtyPort::DiscardInput() {
    if (masterFd_ < 0 || vanished_.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(readAheadMutex_);
        readAhead_.clear();
        readAheadAt_ = 0;
    }
    uint8_t sink[4096];
    while (read(masterFd_, sink, sizeof sink) > 0) {
    }
    tcflush(masterFd_, TCIFLUSH);
}

void PtyPort::Vanish() {
    if (vanished_.exchange(true)) {
        return;
    }
    // Another thread may be blocked on these descriptors. Putting /dev/null in their
    // place releases the pty (the driver sees the hang-up) while the numbers stay
    // valid, so that thread cannot end up reading a descriptor opened in the meantime.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {slaveFd_, masterFd_}) {
        if (fd >= 0) {
            if (null >= 0) {
                dup2(null, fd);
            } else {
                close(fd);
            }
        }
    }
    if (null >= 0) {
        close(null);
    } else {
        slaveFd_ = masterFd_ = -1;
    }
}

PtyPort::~PtyPort() {
    Vanish();
    for (int fd : {slaveFd_, masterFd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (!linkPath_.empty()) {
        unlink(linkPath_.c_str());
    }
}

}  // namespace qxv
