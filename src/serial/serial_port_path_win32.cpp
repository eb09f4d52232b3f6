// Port names on Windows: "COMn" as it stands, under the device namespace.

#include <string>

#include "serial/serial_driver.h"

namespace qxv {

std::string DevicePathForPort(std::string_view portName) {
    if (portName.find("\\\\.\\") != std::string_view::npos) {
        return std::string(portName);
    }
    return "\\\\.\\" + std::string(portName);
}

}  // namespace qxv
