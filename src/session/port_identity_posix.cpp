/*
 * Resolves links with weakly_canonical, which also accepts a path that does not exist; on an error
 * the unresolved path is the identity.
 */
#include "session/port_identity.h"

#include <filesystem>

#include "serial/serial_driver.h"

namespace qxv {

std::string SerialPortIdentity(const std::string& port) {
    const std::string device = DevicePathForPort(port);
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(device, ec);
    return "serial:" + (ec ? device : canonical.string());
}

}  // namespace qxv
