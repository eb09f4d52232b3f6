// The Windows serial backend: the only file of the driver that calls the Win32
// communications functions. The port is opened for plain synchronous I/O, exclusively,
// and set up in the order the Windows program always used: event mask, time-outs,
// device control block, queue sizes.

#include "serial/serial_backend.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/win32_text.h"
#include "serial/output_queue_wait.h"

namespace qxv {

namespace {

// EV_RXCHAR | EV_CTS | EV_RLSD | EV_BREAK.
constexpr DWORD kEventMask = 0x69;
constexpr DWORD kQueueBytes = 40960;

// A write or a drain that makes no progress for this long means nobody will ever take
// the bytes (a wedged adapter, a line held by flow control that never releases).
constexpr int kWriteStallMs = 10000;

// How often WaitReadable looks at the input queue: a synchronous port handle has no
// wait with a time-out.
constexpr int kReadablePollMs = 1;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads return at once with what is queued (never wait for more); a write returns when
// the device has taken its bytes, or after kWriteStallMs with what it took by then.
COMMTIMEOUTS PortTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteStallMs;
    return timeouts;
}

// Binary mode, no parity checking, no flow control of any kind, DTR and RTS off.
DCB PortControlBlock(const SerialConfig& config) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = config.baudRate;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.XonLim = 2;
    dcb.XoffLim = 4;
    dcb.ByteSize = config.byteSize;
    dcb.Parity = config.parity;
    dcb.StopBits = config.stopBits;
    dcb.XonChar = 0x13;
    dcb.XoffChar = 0x19;
    return dcb;
}

class Win32SerialBackend final : public SerialBackend {
  public:
    ~Win32SerialBackend() override { Close(); }

    int32_t Open(const std::string& path, const SerialConfig& config,
                 std::string& systemError) override {
        const std::wstring wide = Utf8ToWide(path);
        port_ = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) {
            systemError = Win32ErrorText(GetLastError());
            return kSerialOpenFailed;
        }
        if (!SetCommMask(port_, kEventMask)) {
            return Fail(kSerialEventMaskFailed, systemError);
        }
        COMMTIMEOUTS timeouts = PortTimeouts();
        if (!SetCommTimeouts(port_, &timeouts)) {
            return Fail(kSerialTimeoutsFailed, systemError);
        }
        DCB dcb = PortControlBlock(config);
        if (!SetCommState(port_, &dcb)) {
            return Fail(kSerialConfigFailed, systemError);
        }
        if (!SetupComm(port_, kQueueBytes, kQueueBytes)) {
            return Fail(kSerialQueueFailed, systemError);
        }
        baudRate_ = config.baudRate;
        systemError.clear();
        return kSerialOk;
    }

    bool Close() override {
        if (port_ == INVALID_HANDLE_VALUE) {
            return false;
        }
        const BOOL closed = CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
        return closed != 0;
    }

    bool IsOpen() const override { return port_ != INVALID_HANDLE_VALUE; }

    int BytesWaiting() override {
        COMSTAT status{};
        if (!Status(status)) {
            return -1;  // the device failed or is gone (an unplugged adapter)
        }
        return static_cast<int>(status.cbInQue);
    }

    int ReadQueued(uint8_t* buffer, uint32_t size) override {
        DWORD got = 0;
        if (!ReadFile(port_, buffer, size, &got, nullptr)) {
            return -1;
        }
        return static_cast<int>(got);
    }

    bool WriteAll(const uint8_t* buffer, uint32_t length) override {
        while (length > 0) {
            DWORD written = 0;
            if (!WriteFile(port_, buffer, length, &written, nullptr)) {
                return false;
            }
            // The write time-out passed with nothing taken: the line does not move.
            if (written == 0) {
                return false;
            }
            buffer += written;
            length -= written;
        }
        return true;
    }

    // WriteFile has returned once the device took the bytes; what it still holds is the
    // output queue count, waited down with the same bound as on POSIX. FlushFileBuffers
    // adds nothing to that for a synchronous port (its flush completes with the writes),
    // and Wine's serial emulation discards the output queue on it (tcflush).
    bool Drain() override {
        const OutputQueueProbe probe{
            [this](int& err) {
                COMSTAT status{};
                if (!Status(status)) {
                    err = EIO;
                    return -1;
                }
                return static_cast<int>(status.cbOutQue);
            },
            [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, NowMs};
        return WaitForEmptyOutputQueue(probe, baudRate_, kWriteStallMs) == 0;
    }

    bool SetBaudRate(uint32_t baudRate) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(DCB);
        if (!GetCommState(port_, &dcb)) {
            return false;
        }
        dcb.BaudRate = baudRate;
        if (!SetCommState(port_, &dcb)) {
            return false;
        }
        baudRate_ = baudRate;
        return true;
    }

    // The driver's purge flags are the system's PURGE_* values.
    void Purge(int flags) override { PurgeComm(port_, static_cast<DWORD>(flags)); }

    bool WaitReadable(int ms) override {
        const int64_t deadline = NowMs() + (ms > 0 ? ms : 0);
        for (;;) {
            COMSTAT status{};
            // A failed device is "readable": the next Read reports it.
            if (!Status(status) || status.cbInQue > 0) {
                return true;
            }
            if (NowMs() >= deadline) {
                return false;
            }
            Sleep(kReadablePollMs);
        }
    }

    // serial.sys has no latency timer to set through the communications API (a USB
    // adapter's is a setting of its own driver): the device is used as it is.
    void RequestLowLatency() override {}
    void RestoreLowLatency() override {}

  private:
    // Also clears a pending line error, which is not looked at.
    bool Status(COMSTAT& status) {
        DWORD errors = 0;
        return ClearCommError(port_, &errors, &status) != 0;
    }

    int32_t Fail(int32_t code, std::string& systemError) {
        systemError = Win32ErrorText(GetLastError());
        Close();
        return code;
    }

    HANDLE port_ = INVALID_HANDLE_VALUE;
    uint32_t baudRate_ = 0;
};

}  // namespace

std::unique_ptr<SerialBackend> MakeSystemSerialBackend() {
    return std::make_unique<Win32SerialBackend>();
}

}  // namespace qxv
