#pragma once
// The serial port driver: the only code that touches a serial device. Engines create
// one driver per run, open it, write words and images, poll it for answers, change
// its baud rate, purge its queues and release it. No OS type appears here; the
// system's calls live in the backend files (termios, Win32 communications).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sleeper.h"

namespace qxv {

struct SerialConfig {
    char portName[512] = {};  // "COMn", a device path, or a name under /dev/; NUL-terminated
    uint32_t baudRate = 115200;
    uint8_t byteSize = 8;
    uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
    uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

// Copies name into config.portName. A name longer than 511 bytes is never cut (the cut
// name could be another device): the field is left empty, so Open fails with
// kSerialNoName, and false is returned.
bool SetPortName(SerialConfig& config, std::string_view name);

// The exception the serial link throws. Copyable, no base class.
struct QX_Exception {
    std::string file;     // "Driver" for every exception of the serial link
    std::string message;  // e.g. "Cannot read serial port"
    int32_t line = 0;
    int32_t code = 0;
    std::string text;  // "File < %s> , Line <%d>, Exception <%s> \r\n"

    QX_Exception(std::string file, std::string message, int32_t line, int32_t code = 0);
};

// Error codes that Open leaves behind.
enum SerialError : int32_t {
    kSerialOk = 0,
    kSerialNoName = 1,
    kSerialOpenFailed = 2,
    kSerialEventMaskFailed = 4,  // Windows only
    kSerialTimeoutsFailed = 5,   // Windows only
    kSerialConfigFailed = 6,
    kSerialQueueFailed = 7,  // Windows only
    kSerialAlreadyOpen = 16,
};

// IoControl codes and purge flags. A new baud rate is applied once the bytes written
// before it have left the device.
inline constexpr int kIoSetBaud = 1;
inline constexpr int kIoGetBaud = 2;
inline constexpr int kIoPurge = 3;
inline constexpr int kPurgeTxAbort = 1;
inline constexpr int kPurgeRxAbort = 2;
inline constexpr int kPurgeTxClear = 4;
inline constexpr int kPurgeRxClear = 8;

// XmodemSend results besides the sent count.
inline constexpr int32_t kXmodemCancelled = -1;  // the receiver sent CAN CAN
inline constexpr int32_t kXmodemNoStart = -2;    // no "C" or NAK in 16 waits
inline constexpr int32_t kXmodemNoAck = -4;      // a block sent 25 times without ACK
inline constexpr int32_t kXmodemNoEotAck = -5;   // EOT sent 10 times without ACK
inline constexpr int32_t kXmodemStopped = -6;    // the caller's stop flag was raised

// What one XMODEM transfer went through, besides its result: blocks sent again after the
// first time, and answers (to a block or to the EOT) that did not come within the budget.
struct XmodemTransferStats {
    int64_t bytesAcked = 0;  // 1024 for each acknowledged block
    int32_t blocksResent = 0;
    int32_t answerTimeouts = 0;
};

// The same figures summed over every transfer of a run, readable by other threads while a
// transfer is on the wire. Owned by whoever reads them; the sender only adds to them.
struct XmodemCounters {
    std::atomic<int64_t> bytesAcked{0};
    std::atomic<int32_t> blocksResent{0};
    std::atomic<int32_t> answerTimeouts{0};
};

class DRIVER_OBJECT {
  public:
    DRIVER_OBJECT();
    virtual const char* GetName() const;
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual int Read(uint8_t* buffer, uint32_t capacity) = 0;
    virtual int Write(const uint8_t* buffer, uint32_t length) = 0;
    virtual int IsOpen() = 0;
    virtual int GetErrorCode() { return 0; }
    virtual void GetConfig(SerialConfig& out) = 0;
    virtual int IoControl(int code, int value) {
        (void)code, (void)value;
        return 0;
    }
    virtual int Reserved(int32_t value) = 0;
    virtual int32_t XmodemSend(void* reserved, const uint8_t* data, int32_t size) = 0;
    virtual ~DRIVER_OBJECT() = default;

  protected:
    char name_[32] = {};
};

class SerialBackend;  // the OS side, defined by the backend file

class SerialDriver final : public DRIVER_OBJECT {
  public:
    explicit SerialDriver(const SerialConfig& config);
    ~SerialDriver() override;
    SerialDriver(const SerialDriver&) = delete;
    SerialDriver& operator=(const SerialDriver&) = delete;

    int Open() override;
    int Close() override;
    int Read(uint8_t* buffer, uint32_t capacity) override;  // never waits; throws on failure
    // Every byte, and returns once they have left the device (drained); nonzero = success.
    int Write(const uint8_t* buffer, uint32_t length) override;
    int IsOpen() override;
    int GetErrorCode() override;
    void GetConfig(SerialConfig& out) override;
    int IoControl(int code, int value) override;
    int Reserved(int32_t value) override;
    int32_t XmodemSend(void* reserved, const uint8_t* data, int32_t size) override;

    // The two halves of Write, for a caller with work to do while the bytes are on the
    // wire: QueueBytes hands every byte to the device and returns while they may still be
    // queued there; DrainOutput waits until everything handed over has left. Each is
    // false on failure or on a closed port; a line that stops draining fails after 10 s.
    bool QueueBytes(const uint8_t* buffer, uint32_t length);
    bool DrainOutput();

    // Waits up to ms milliseconds (bounded by the current sleeper's WaitLimitMs) for
    // input; true when bytes are waiting. Used in place of a blind pause between polls.
    bool WaitReadable(int ms);

    // One pause of ms milliseconds between empty polls, cut short when input arrives:
    // waits for readability as above and sleeps through the current sleeper for the part
    // the wait did not spend. True when input arrived. A caller's budget still counts ms.
    // In a run, the pause ends ms after the run's previous one (see SleepRun); input
    // restarts the run.
    bool PauseForInput(SleepRun& run, int ms);
    bool PauseForInput(int ms) {
        SleepRun run;
        return PauseForInput(run, ms);
    }

    // Up to `pauses` pauses of ms on a quiet line, cut short when input arrives, as that
    // many PauseForInput calls would be until the first that ends with input; returns how
    // many passed (at least one) and sets *input. With the real sleeper they are one wait
    // on the port of at most kLongestInputWaitMs: it ends with input or at the deadline
    // the last pause would end at, and the pauses it counts are the time that passed
    // rounded up to whole pauses, so a budget kept in pauses is spent exactly when it was
    // pause by pause (a thread sleeping on the port wakes once per answer, not once per
    // pause). A caller that checks a stop flag between calls honours it within that
    // longest wait. Any other sleeper gets one PauseForInput: pause by pause, as counted.
    static constexpr int kLongestInputWaitMs = 50;
    int AwaitInput(SleepRun& run, int ms, int pauses, bool* input);

    // A flag the owner raises to stop a transfer: XmodemSend checks it at every poll,
    // sends three CAN and returns kXmodemStopped. Not owned; may be null.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    bool StopRequested() const { return stop_ != nullptr && stop_->load(); }

    // Counters every later XmodemSend adds to as it goes. Not owned; may be null.
    void SetXmodemCounters(XmodemCounters* counters) { counters_ = counters; }
    XmodemCounters* Counters() const { return counters_; }
    // The figures of the last XmodemSend (zero before the first). Nothing on the wire
    // depends on them.
    const XmodemTransferStats& LastXmodemStats() const { return lastXmodem_; }

    // The system's reason for the last failed Open (empty after success).
    const std::string& LastSystemError() const { return systemError_; }

    // Block of the current XMODEM transfer; read by other threads.
    std::atomic<int32_t> blockCount{0};

  private:
    SerialConfig config_;
    SerialBackend* backend_;
    int32_t errorCode_ = 0;
    std::string systemError_;
    const std::atomic<bool>* stop_ = nullptr;
    XmodemCounters* counters_ = nullptr;
    XmodemTransferStats lastXmodem_;
};

// Creates a closed driver for config; null when memory is exhausted.
SerialDriver* CreateSerialDriver(const SerialConfig& config);

// Closes the driver if it is open, destroys it and clears the pointer. Null is fine.
void ReleaseDriver(SerialDriver*& driver);

// The device path a port name stands for. POSIX: "COMn" -> /dev/ttyS(n-1), a name
// holding "/" as it stands, any other name under /dev/. Windows: "\\.\" + the name
// ("COM12" -> \\.\COM12), a name that holds "\\.\" already as it stands.
std::string DevicePathForPort(std::string_view portName);

}  // namespace qxv
