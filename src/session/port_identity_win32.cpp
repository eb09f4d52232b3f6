// Windows opens a COM port by its device name, whatever its case: the identity is the
// name under the device namespace in capitals (ASCII, as every port name is).

#include "session/port_identity.h"

#include <algorithm>
#include <cctype>

#include "serial/serial_driver.h"

namespace qxv {

std::string SerialPortIdentity(const std::string& port) {
    std::string device = DevicePathForPort(port);
    std::transform(device.begin(), device.end(), device.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
    });
    return "serial:" + device;
}

}  // namespace qxv
