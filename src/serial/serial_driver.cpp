/*
 * Applies the rules of a serial link and leaves the device work to one backend object that the
 * driver keeps for its whole life. Open turns the stored settings into a device path and leaves
 * its outcome in an error code and a system text. Calls that reach the device check first that the
 * port is open. A failed read or a refused rate change is thrown as QX_Exception, while a failed
 * open, write or close comes back as 0. Waits for input ask the current sleeper how much of a
 * pause may be spent on the port.
 */
#include "serial/serial_driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "core/sleeper.h"
#include "core/text.h"
#include "serial/serial_backend.h"

namespace qxv {

namespace {

constexpr const char* kRaiser = "Driver";

[[noreturn]] void Raise(const char* message, int line) {
    throw QX_Exception(kRaiser, message, line);
}

}  // namespace

bool SetPortName(SerialConfig& config, std::string_view name) {
    // The clear also supplies the terminator, since the copy below brings no NUL: a 511-byte name
    // ends at the one zero byte left.
    std::memset(config.portName, 0, sizeof(config.portName));
    if (name.size() >= sizeof(config.portName)) {
        return false;
    }
    std::memcpy(config.portName, name.data(), name.size());
    return true;
}

QX_Exception::QX_Exception(std::string file_, std::string message_, int32_t line_, int32_t code_)
    : file(std::move(file_)), message(std::move(message_)), line(line_), code(code_) {
    // Built from the members, because the parameters have already been moved from.
    text =
        Format("File < %s> , Line <%d>, Exception <%s> \r\n", file.c_str(), line, message.c_str());
}

DRIVER_OBJECT::DRIVER_OBJECT() = default;

const char* DRIVER_OBJECT::GetName() const {
    return name_;
}

// Takes the backend out of its unique_ptr; the destructor's delete is the matching release.
SerialDriver::SerialDriver(const SerialConfig& config)
    : config_(config), backend_(MakeSerialBackend().release()) {
    std::strncpy(name_, "SerialDriver", sizeof(name_) - 1);
}

SerialDriver::~SerialDriver() {
    // An owner that forgot Close would otherwise leak the device and keep its lock.
    if (backend_->IsOpen()) {
        Close();
    }
    delete backend_;
}

int SerialDriver::Open() {
    const std::string_view name = FieldText(config_.portName, sizeof(config_.portName));
    if (name.empty()) {
        errorCode_ = kSerialNoName;
        return 0;
    }
    if (backend_->IsOpen()) {
        errorCode_ = kSerialAlreadyOpen;
        // Counts as success with the port left as it is; only the error code tells it from a fresh
        // open.
        return 1;
    }
    // A setting the device refuses leaves the system's text in systemError_; whoever
    // opened the port decides how the operator is told.
    errorCode_ = backend_->Open(DevicePathForPort(name), config_, systemError_);
    if (errorCode_ != kSerialOk) {
        return 0;
    }
    // Every answer the engines wait for is a few bytes: have them passed on at once.
    backend_->RequestLowLatency();
    return 1;
}

int SerialDriver::Close() {
    if (!backend_->IsOpen()) {
        return 0;
    }
    // Needs the port still open, so it comes before the close.
    backend_->RestoreLowLatency();
    return backend_->Close() ? 1 : 0;
}

int SerialDriver::Read(uint8_t* buffer, uint32_t capacity) {
    // A zero-byte read must not reach the POSIX backend, which takes a result of 0 for a hang-up.
    if (!backend_->IsOpen() || capacity == 0) {
        return 0;
    }
    const int got = backend_->ReadAvailable(buffer, capacity);
    if (got < 0) {
        Raise("Cannot read serial port", __LINE__);
    }
    return got;
}

int SerialDriver::Write(const uint8_t* buffer, uint32_t length) {
    return QueueBytes(buffer, length) && DrainOutput() ? 1 : 0;
}

bool SerialDriver::QueueBytes(const uint8_t* buffer, uint32_t length) {
    return backend_->IsOpen() && backend_->WriteAll(buffer, length);
}

bool SerialDriver::DrainOutput() {
    return backend_->IsOpen() && backend_->Drain();
}

int SerialDriver::IsOpen() {
    return backend_->IsOpen() ? 1 : 0;
}

int SerialDriver::GetErrorCode() {
    return errorCode_;
}

void SerialDriver::GetConfig(SerialConfig& out) {
    out = config_;
}

int SerialDriver::IoControl(int code, int value) {
    switch (code) {
        case kIoSetBaud:
            // Stored even while the port is closed, so the next Open uses it.
            config_.baudRate = static_cast<uint32_t>(value);
            if (backend_->IsOpen()) {
                // Bytes still queued would leave at the new rate, garbled: let them go
                // first. A failed drain is left to the rate change to judge (a device
                // that is gone refuses the rate as well).
                backend_->Drain();
                if (!backend_->SetBaudRate(config_.baudRate)) {
                    Raise("Change baud rate Failed!", __LINE__);
                }
            }
            return 0;
        case kIoGetBaud:
            return static_cast<int>(config_.baudRate);
        case kIoPurge:
            if (backend_->IsOpen()) {
                backend_->Purge(value);
            }
            return 0;
        default:
            return -1;
    }
}

int SerialDriver::Reserved(int32_t value) {
    (void)value;
    return 0;
}

bool SerialDriver::WaitReadable(int ms) {
    if (!backend_->IsOpen()) {
        return false;
    }
    // A negative ms becomes 0, a single look at the port; poll would take a negative time-out as
    // endless.
    const int limit = std::clamp(CurrentSleeper().WaitLimitMs(ms), 0, std::max(ms, 0));
    return backend_->WaitReadable(limit);
}

bool SerialDriver::PauseForInput(SleepRun& run, int ms) {
    if (ms <= 0) {
        return false;
    }
    Sleeper& sleeper = CurrentSleeper();
    const int limit = std::clamp(sleeper.WaitLimitMs(ms), 0, ms);
    if (limit == ms && backend_->IsOpen()) {
        // The wait on the port is the pause: it ends at the pause's end or with input.
        const auto left = run.NextDue(ms) - std::chrono::steady_clock::now();
        if (backend_->WaitReadableFor(
                std::chrono::duration_cast<std::chrono::microseconds>(left))) {
            run.Restart();
            return true;
        }
        return false;
    }
    // The sleeper grants only part of the pause: with ms 10 and a limit of 4, up to 4 ms go to the
    // port and the other 6 to the sleep below.
    if (limit > 0 && WaitReadable(limit)) {
        run.Restart();
        return true;
    }
    run.Sleep(ms - limit);
    return false;
}

int SerialDriver::AwaitInput(SleepRun& run, int ms, int pauses, bool* input) {
    // Whole pauses that fit the longest wait: 20 ms gives at most 2, 80 ms gives 1. Testing ms
    // first also avoids a division by zero.
    const int count = ms > 0 ? std::clamp(pauses, 1, std::max(kLongestInputWaitMs / ms, 1)) : 1;
    const int span = ms * count;
    if (count == 1 || !backend_->IsOpen() || CurrentSleeper().WaitLimitMs(span) < span) {
        *input = PauseForInput(run, ms);
        return 1;
    }
    const std::chrono::milliseconds pause(ms);
    const SteadyTime end = run.NextDue(ms, count);
    // Counted back from the deadline, so time already spent since the run's previous pause is
    // included.
    const SteadyTime start = end - pause * count;
    *input = backend_->WaitReadableFor(std::chrono::duration_cast<std::chrono::microseconds>(
        end - std::chrono::steady_clock::now()));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Rounds up: with 10 ms pauses, input after 23 ms counts as 3 and after exactly 20 ms as 2.
    // The clamp covers instant input and a late wake-up.
    const int passed = std::clamp(
        static_cast<int>((elapsed + pause - std::chrono::nanoseconds(1)) / pause), 1, count);
    // Returns the unspent pauses to the run, 2 of 5 when 3 passed.
    run.TakeBack(ms, count - passed);
    if (*input) {
        run.Restart();
    }
    return passed;
}

SerialDriver* CreateSerialDriver(const SerialConfig& config) {
    try {
        return new SerialDriver(config);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ReleaseDriver(SerialDriver*& driver) {
    if (driver == nullptr) {
        return;
    }
    if (driver->IsOpen()) {
        driver->Close();
    }
    delete driver;
    // Makes a second release through the same pointer harmless.
    driver = nullptr;
}

}  // namespace qxv
