// Slot names and places that read the same on every system.

#include <string_view>

#include "serial/port_list.h"

namespace qxv {

// The by-path link is preferred; a port without one goes by its device path.
std::string SlotName(const SerialPortInfo& port) {
    return port.byPathPath.empty() ? port.devicePath : port.byPathPath;
}

SlotDetails DetailsOf(const SerialPortInfo& port) {
    SlotDetails details;
    details.place = port.place;
    // The device path is given only when the slot goes by another name, so it is not shown twice.
    if (SlotName(port) != port.devicePath) {
        details.device = port.devicePath;
    }
    std::string name = port.vendor;
    if (!port.product.empty()) {
        name += (name.empty() ? "" : " ") + port.product;
    }
    std::string ids;
    if (!port.vendorId.empty() || !port.productId.empty()) {
        ids = "USB " + port.vendorId + ":" + port.productId;
    }
    if (!port.serialNumber.empty()) {
        ids += (ids.empty() ? "" : ", ") + ("serial " + port.serialNumber);
    }
    // Vendor "V", product "P", IDs 0403 and 6001 and serial "A1" give "V P (USB 0403:6001, serial
    // A1)". With no vendor or product the text starts at the parenthesis.
    details.adapter = name;
    if (!ids.empty()) {
        details.adapter += (name.empty() ? "(" : " (") + ids + ")";
    }
    details.byId = port.byIdPath;
    return details;
}

// "PCIROOT(0)#USBROOT(0)#USB(3)#USB(2)#USBMI(0)" with the information "X" gives "usb 3.2 (X)".
// Without any hub port in the path, the information is returned alone, even if empty.
std::string PlaceFromLocation(const std::string& locationPath,
                              const std::string& locationInformation) {
    // The hub ports follow the root hub as USB(n) steps; an interface of a composite
    // device (USBMI(n)) is not a port.
    std::string chain;
    bool underUsbRoot = false;
    std::string_view rest = locationPath;
    while (!rest.empty()) {
        const size_t end = rest.find('#');
        const std::string_view step = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (step.rfind("USBROOT(", 0) == 0) {
            underUsbRoot = true;
            // USB steps count only after a root hub, and a further root hub starts the chain
            // again.
            chain.clear();
        } else if (underUsbRoot && step.rfind("USB(", 0) == 0 && step.back() == ')') {
            // Drops the four characters of "USB(" and the closing parenthesis: "USB(12)" has 7
            // characters, so 2 remain.
            const std::string_view number = step.substr(4, step.size() - 5);
            // A step that is not a plain number ends the walk, and the ports gathered so far are
            // kept.
            if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
                break;
            }
            chain += (chain.empty() ? "" : ".") + std::string(number);
        }
    }
    if (chain.empty()) {
        return locationInformation;
    }
    std::string place = "usb " + chain;
    if (!locationInformation.empty()) {
        place += " (" + locationInformation + ")";
    }
    return place;
}

}  // namespace qxv
