// The POSIX serial backend: the only file of the driver that includes <termios.h>.

#include "serial/serial_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "serial/termios2_baud.h"
#include "serial/tty_drain.h"
#include "serial/tty_low_latency.h"

namespace qxv {

namespace {

// A write or a drain that makes no progress for this long means nobody will ever take
// the bytes (a pseudo-terminal whose other end stopped reading, a wedged adapter).
constexpr int kWriteStallMs = 10000;

std::string SystemMessage(int err) {
    return std::strerror(err);
}

// Raw binary line: no echo, no line editing, no translation of CR/LF, no flow control.
// Reads never wait (the descriptor is non-blocking); with VMIN 1 an empty queue reads
// as EAGAIN, so that a read of 0 bytes means only a hang-up. Returns 0 or EINVAL for a
// setting the line cannot have.
int ApplyLineSettings(termios& tio, const SerialConfig& config) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (config.byteSize) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        case 8:
            tio.c_cflag |= CS8;
            break;
        default:
            return EINVAL;
    }
    switch (config.parity) {
        case 0:
            break;
        case 1:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            tio.c_cflag |= PARENB;
            break;
        case 3:
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 4:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return EINVAL;
    }
    switch (config.stopBits) {
        case 0:
            break;
        case 1:  // one and a half: the kernel gives 1.5 with five data bits, else two
        case 2:
            tio.c_cflag |= CSTOPB;
            break;
        default:
            return EINVAL;
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return 0;
}

class PosixSerialBackend final : public SerialBackend {
  public:
    ~PosixSerialBackend() override { Close(); }

    int32_t Open(const std::string& path, const SerialConfig& config,
                 std::string& systemError) override {
        // Open-time codes 4 (event mask), 5 (time-outs) and 7 (queue sizes) have no
        // POSIX step: reads never wait by the line settings below, and the kernel sizes
        // its own queues.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            systemError = SystemMessage(errno);
            return kSerialOpenFailed;
        }
        // Exclusive use, so two programs never interleave bytes on one board: flock keeps
        // out other drivers and cooperating programs, TIOCEXCL every other opener but root.
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            systemError = SystemMessage(errno == EWOULDBLOCK ? EBUSY : errno);
            CloseFd();
            return kSerialOpenFailed;
        }
        ioctl(fd_, TIOCEXCL);

        // Not TCSAFLUSH: a board's first byte may already be waiting.
        termios tio{};
        int err = 0;
        if (tcgetattr(fd_, &tio) != 0) {
            err = errno;
        } else if ((err = ApplyLineSettings(tio, config)) == 0) {
            if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
                err = errno;
            } else {
                err = SetTtyBaudRate(fd_, config.baudRate);
            }
        }
        if (err == 0) {
            // DTR and RTS off. A device without modem lines (a pseudo-terminal) refuses
            // the request, which is not an error.
            int lines = TIOCM_DTR | TIOCM_RTS;
            if (ioctl(fd_, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
                err = errno;
            }
        }
        if (err != 0) {
            systemError = SystemMessage(err);
            Close();
            return kSerialConfigFailed;
        }
        baudRate_ = config.baudRate;
        systemError.clear();
        return kSerialOk;
    }

    bool Close() override {
        if (fd_ < 0) {
            return false;
        }
        RestoreLowLatency();
        // The exclusive flag belongs to the tty, not to this descriptor: clear it, or a
        // device kept open elsewhere would refuse the next opener.
        ioctl(fd_, TIOCNXCL);
        return CloseFd();
    }

    bool IsOpen() const override { return fd_ >= 0; }

    int BytesWaiting() override {
        int queued = 0;
        if (ioctl(fd_, FIONREAD, &queued) != 0) {
            return -1;
        }
        if (queued > 0) {
            return queued;
        }
        // Nothing queued: tell an idle line from one whose device is gone.
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return -1;
        }
        return 0;
    }

    int ReadQueued(uint8_t* buffer, uint32_t size) override {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, size);
            if (n > 0) {
                return static_cast<int>(n);
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return 0;
            }
            return -1;  // 0 is end of file: the device hung up
        }
    }

    // One read: what is queued, up to capacity. No FIONREAD first: EAGAIN says "none".
    int ReadAvailable(uint8_t* buffer, uint32_t capacity) override {
        return ReadQueued(buffer, capacity);
    }

    bool WriteAll(const uint8_t* buffer, uint32_t length) override {
        using Clock = std::chrono::steady_clock;
        // The clock is read only once the device stops taking bytes.
        Clock::time_point lastProgress{};
        bool stalling = false;
        while (length > 0) {
            ssize_t n = ::write(fd_, buffer, length);
            if (n > 0) {
                buffer += n;
                length -= static_cast<uint32_t>(n);
                stalling = false;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return false;
            }
            if (!stalling) {
                stalling = true;
                lastProgress = Clock::now();
            }
            const auto stalled =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress)
                    .count();
            if (stalled >= kWriteStallMs) {
                return false;
            }
            pollfd pfd{fd_, POLLOUT, 0};
            if (poll(&pfd, 1, static_cast<int>(kWriteStallMs - stalled)) < 0 && errno != EINTR) {
                return false;
            }
            if ((pfd.revents & (POLLERR | POLLNVAL)) != 0) {
                return false;
            }
        }
        return true;
    }

    bool Drain() override { return DrainTty(fd_, baudRate_, kWriteStallMs) == 0; }

    bool SetBaudRate(uint32_t baudRate) override {
        if (SetTtyBaudRate(fd_, baudRate) != 0) {
            return false;
        }
        baudRate_ = baudRate;
        return true;
    }

    void Purge(int flags) override {
        const bool input = (flags & kPurgeRxClear) != 0;
        const bool output = (flags & kPurgeTxClear) != 0;
        if (input && output) {
            tcflush(fd_, TCIOFLUSH);
        } else if (input) {
            tcflush(fd_, TCIFLUSH);
        } else if (output) {
            tcflush(fd_, TCOFLUSH);
        }
        // kPurgeTxAbort and kPurgeRxAbort: every read and write here is synchronous, so
        // nothing is ever pending.
    }

    bool WaitReadable(int ms) override {
        pollfd pfd{fd_, POLLIN, 0};
        int r;
        do {
            r = poll(&pfd, 1, ms);
        } while (r < 0 && errno == EINTR);
        return r > 0 && pfd.revents != 0;
    }

    bool WaitReadableFor(std::chrono::microseconds time) override {
        const int64_t us = std::max<int64_t>(time.count(), 0);
        const timespec timeout{static_cast<time_t>(us / 1000000),
                               static_cast<long>(us % 1000000) * 1000};
        pollfd pfd{fd_, POLLIN, 0};
        int r;
        do {
            r = ppoll(&pfd, 1, &timeout, nullptr);
        } while (r < 0 && errno == EINTR);
        return r > 0 && pfd.revents != 0;
    }

    void RequestLowLatency() override { lowLatencySet_ = EnableTtyLowLatency(fd_); }

    void RestoreLowLatency() override {
        if (lowLatencySet_) {
            DisableTtyLowLatency(fd_);
            lowLatencySet_ = false;
        }
    }

  private:
    bool CloseFd() {
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

    int fd_ = -1;
    uint32_t baudRate_ = 0;
    bool lowLatencySet_ = false;  // RequestLowLatency turned it on; Close turns it off
};

}  // namespace

std::unique_ptr<SerialBackend> MakeSystemSerialBackend() {
    return std::make_unique<PosixSerialBackend>();
}

}  // namespace qxv
