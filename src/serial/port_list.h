#pragma once
// The serial devices of this machine that can be opened now, with what the system
// knows about the USB adapter behind each and where it is plugged in.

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
    // Where the device is plugged in. Linux: its /dev/serial/by-path name, which stays
    // when an adapter is plugged out and in again at the same USB port (the device's
    // number may change). Windows: the device's location path ("PCIROOT(0)#PCI(1400)#
    // USBROOT(0)#USB(2)"); a COM port is still opened by its name.
    std::string byPathPath;
    std::string locationPath;
    // The same place as an operator reads it: "usb 1-1.2" (bus, then the hub ports).
    std::string place;
};

// The name a slot goes by: the by-path name where the system gives one (a symlink to the
// device, accepted by --port), else the device.
std::string SlotName(const SerialPortInfo& port);

// What an operator reads about a slot beside its name (each empty when unknown): where it
// is plugged in, the device behind a by-path name, the adapter ("FTDI FT232R (USB 0403:
// 6001, serial A6008isP)") and its by-id name. The adapter's texts come from the device:
// a face escapes them as its output needs.
struct SlotDetails {
    std::string place;
    std::string device;
    std::string adapter;
    std::string byId;
};
SlotDetails DetailsOf(const SerialPortInfo& port);

// Windows: the place of a device from its location paths (the first of the list) and its
// location information text: "usb 2.3" for PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3),
// with the location information in brackets when there is some ("usb 2.3 (Port_#0003.
// Hub_#0004)"); without a USB part, the location information alone.
std::string PlaceFromLocation(const std::string& locationPath,
                              const std::string& locationInformation);

// Enumerates the system's serial devices (not a fixed list of names) and keeps those
// that open for reading and writing at this moment, in a stable order.
std::vector<SerialPortInfo> ListSerialPorts();

// The same enumeration, every device whether or not it opens now, in the same order.
std::vector<SerialPortInfo> ListSerialDevices();

}  // namespace qxv
