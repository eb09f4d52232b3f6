#pragma once
// The serial devices of this machine that can be opened now, with what the system
// knows about the USB adapter behind each.

#include <string>
#include <vector>

namespace qxv {

struct SerialPortInfo {
    std::string devicePath;  // e.g. /dev/ttyUSB0
    std::string byIdPath;    // /dev/serial/by-id/... name, when there is one
    std::string vendor;      // USB manufacturer text, when known
    std::string product;     // USB product text, when known
    std::string serialNumber;
    std::string vendorId;   // "0403", when known
    std::string productId;  // "6001", when known
};

// Enumerates the system's serial devices (not a fixed list of names) and keeps those
// that open for reading and writing at this moment, in a stable order.
std::vector<SerialPortInfo> ListSerialPorts();

// The same enumeration, every device whether or not it opens now, in the same order.
std::vector<SerialPortInfo> ListSerialDevices();

}  // namespace qxv
