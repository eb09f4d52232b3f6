#pragma once
// The OS side of the serial driver. One implementation per OS lives in its own file
// (serial_backend_posix.cpp here); nothing in this header names an OS type.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serial/serial_driver.h"

namespace qxv {

class SerialBackend {
  public:
    virtual ~SerialBackend() = default;

    // Opens and configures the device at path. Returns one of the SerialError codes;
    // on failure the device is closed again and systemError holds the system's reason.
    virtual int32_t Open(const std::string& path, const SerialConfig& config,
                         std::string& systemError) = 0;
    // Closes the device; true when the system reported success.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    // Bytes queued for reading now; -1 when the device failed or disappeared.
    virtual int BytesWaiting() = 0;
    // Reads up to size queued bytes without waiting; -1 on failure.
    virtual int ReadQueued(uint8_t* buffer, uint32_t size) = 0;
    // Reads up to capacity of the bytes queued now, without waiting: 0 when none are,
    // -1 when the device failed or disappeared.
    virtual int ReadAvailable(uint8_t* buffer, uint32_t capacity) {
        const int queued = BytesWaiting();
        if (queued <= 0) {
            return queued;
        }
        return ReadQueued(buffer, std::min(static_cast<uint32_t>(queued), capacity));
    }
    // Hands every byte to the device; false on failure. The bytes may still be in the
    // device's transmit queue when this returns.
    virtual bool WriteAll(const uint8_t* buffer, uint32_t length) = 0;
    // Waits until every byte handed to the device has left it. False when the device
    // failed, or when its transmit queue stopped moving (a line that never drains).
    virtual bool Drain() = 0;
    // Applies a baud rate to the open device at once, whatever is still queued for
    // sending; false when the device refuses it.
    virtual bool SetBaudRate(uint32_t baudRate) = 0;
    // Clears the queues named by the purge flags (kPurgeRxClear, kPurgeTxClear).
    virtual void Purge(int flags) = 0;
    // Blocks up to ms for input (or a hang-up); true when Read has something to report.
    virtual bool WaitReadable(int ms) = 0;
    // The same for a time that need not be whole milliseconds (rounded up to them here).
    virtual bool WaitReadableFor(std::chrono::microseconds time) {
        const auto us = std::max<int64_t>(time.count(), 0);
        return WaitReadable(static_cast<int>(std::min<int64_t>((us + 999) / 1000, INT32_MAX)));
    }
    // Asks the device to pass received bytes on at once rather than in the ticks of a
    // latency timer (USB adapters). A device without that setting is used as it is.
    virtual void RequestLowLatency() = 0;
    // Puts back what RequestLowLatency changed; nothing when it changed nothing.
    virtual void RestoreLowLatency() = 0;
};

// The backend of a new driver: the installed factory's, else the system's.
std::unique_ptr<SerialBackend> MakeSerialBackend();
// The system's backend, whatever factory is installed (a test's backend may wrap it).
std::unique_ptr<SerialBackend> MakeSystemSerialBackend();

using SerialBackendFactory = std::function<std::unique_ptr<SerialBackend>()>;
// Makes every driver created from now on use the factory's backends; an empty factory
// restores the system's. Drivers that exist keep theirs.
void SetSerialBackendFactory(SerialBackendFactory factory);

// Installs a backend factory for the lifetime of a scope.
class ScopedSerialBackendFactory {
  public:
    explicit ScopedSerialBackendFactory(SerialBackendFactory factory) {
        SetSerialBackendFactory(std::move(factory));
    }
    ~ScopedSerialBackendFactory() { SetSerialBackendFactory(nullptr); }
    ScopedSerialBackendFactory(const ScopedSerialBackendFactory&) = delete;
    ScopedSerialBackendFactory& operator=(const ScopedSerialBackendFactory&) = delete;
};

}  // namespace qxv
