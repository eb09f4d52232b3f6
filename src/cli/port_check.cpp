/*
 * Explains in plain sentences why a serial device cannot be used. SerialDeviceProblem looks at the
 * path with stat and access and stops at the first cause it finds, and SerialDeviceBusyHint
 * supplies the text for an open that failed although that check came back empty. Both turn the
 * port name into a path with DevicePathForPort.
 */
#include "cli/port_check.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "serial/serial_driver.h"

namespace qxv::cli {

namespace {

std::string GroupName(gid_t gid) {
    // A group id without an entry in the group database is shown as its number.
    const struct group* g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

}  // namespace

std::string SerialDeviceProblem(const std::string& portName) {
    const std::string path = DevicePathForPort(portName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path is not a folder, as in "/dev/null/x", so the
        // device is just as missing.
        if (errno == ENOENT || errno == ENOTDIR) {
            return Format(
                "serial device %s does not exist. Is the adapter plugged in and the name right? "
                "'qx-vantorix-cli ports' lists the serial devices that can be opened.",
                path.c_str());
        }
        return Format("cannot look at serial device %s: %s", path.c_str(), std::strerror(errno));
    }
    if (!S_ISCHR(st.st_mode)) {
        return Format("%s is not a serial device (not a character device).", path.c_str());
    }
    // The group advice fits a refusal by permissions, so other access errors do not lead to it.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        const std::string group = GroupName(st.st_gid);
        return Format(
            "permission denied on %s (owned by group %s). Add your user to that group: "
            "sudo usermod -aG %s $USER, then log out and in again.",
            path.c_str(), group.c_str(), group.c_str());
    }
    return {};
}

std::string SerialDeviceBusyHint(const std::string& portName) {
    const std::string path = DevicePathForPort(portName);
    return Format(
        "%s could not be opened although it exists and is accessible: it is most likely in use "
        "by another program (see 'fuser -v %s'). Close that program and try again.",
        path.c_str(), path.c_str());
}

}  // namespace qxv::cli
