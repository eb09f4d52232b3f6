#pragma once
// The OS side of the serial driver. One implementation per OS lives in its own file
// (serial_backend_posix.cpp here); nothing in this header names an OS type.

#include <cstdint>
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
    // Hands every byte to the device; false on failure.
    virtual bool WriteAll(const uint8_t* buffer, uint32_t length) = 0;
    // Applies a baud rate to the open device; false when the device refuses it.
    virtual bool SetBaudRate(uint32_t baudRate) = 0;
    // Clears the queues named by the purge flags (kPurgeRxClear, kPurgeTxClear).
    virtual void Purge(int flags) = 0;
    // Blocks up to ms for input (or a hang-up); true when Read has something to report.
    virtual bool WaitReadable(int ms) = 0;
};

std::unique_ptr<SerialBackend> MakeSerialBackend();

}  // namespace qxv
