// Places and slot names that read the same on every system.

#include <gtest/gtest.h>

#include "serial/port_list.h"

namespace qxv {
namespace {

// Windows reads a device's place from its location path (stand-in data: no such device
// under Wine).
TEST(PortList, PlaceFromWindowsLocationPaths) {
    const struct {
        const char* locationPath;
        const char* information;
        const char* place;
    } cases[] = {
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", "Port_#0002.Hub_#0001",
         "usb 2 (Port_#0002.Hub_#0001)"},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)#USBMI(0)", "", "usb 1.3"},
        {"PCIROOT(0)#PCI(1D00)#USBROOT(1)#USB(1)#USB(4)", "0000.001d.0000.001.004.000.000.000.000",
         "usb 1.4 (0000.001d.0000.001.004.000.000.000.000)"},
        // No USB part: a built-in port, or a virtual one without a location path.
        {"ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)", "", ""},
        {"", "on the mainboard", "on the mainboard"},
        {"", "", ""},
        // A step that is no port number ends the chain where it stands.
        {"PCIROOT(0)#USBROOT(0)#USB(2)#USB(x)#USB(5)", "", "usb 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceFromLocation(c.locationPath, c.information), c.place) << c.locationPath;
    }
}

}  // namespace
}  // namespace qxv
