// A port name's device on POSIX: the device node it leads to and, when the name is a
// link (a by-path or by-id name, a test's link to a pseudo-terminal), the link itself,
// which is made anew when the device comes back.

#include <sys/stat.h>

#include <string>

#include "core/text.h"
#include "serial/serial_driver.h"

namespace qxv {

std::string PortDeviceIdentity(const std::string& port) {
    const std::string device = DevicePathForPort(port);
    struct stat name {};
    struct stat node {};
    if (::lstat(device.c_str(), &name) != 0 || ::stat(device.c_str(), &node) != 0) {
        return "";
    }
    std::string identity = Format("%llu:%llu:%llu", static_cast<unsigned long long>(node.st_dev),
                                  static_cast<unsigned long long>(node.st_ino),
                                  static_cast<unsigned long long>(node.st_rdev));
    if (S_ISLNK(name.st_mode)) {
        identity += Format(" link %llu:%lld.%09ld", static_cast<unsigned long long>(name.st_ino),
                           static_cast<long long>(name.st_ctim.tv_sec), name.st_ctim.tv_nsec);
    }
    return identity;
}

}  // namespace qxv
