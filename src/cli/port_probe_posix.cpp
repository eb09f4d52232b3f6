#include "cli/port_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "session/port_check.h"

namespace qxv::cli {

PortState ProbePort(const std::string& devicePath) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return PortState::kPermissionDenied;
        }
        return errno == EBUSY ? PortState::kInUse : PortState::kAbsent;
    }
    // The serial driver takes this lock for a run: a held lock is a run in progress.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int lockError = errno;
    ::close(fd);
    return locked || lockError != EWOULDBLOCK ? PortState::kOpens : PortState::kInUse;
}

std::string PermissionAdviceFor(const std::string& devicePath) {
    DeviceAccess access;
    return ReadDeviceAccess(devicePath, access) ? PermissionAdvice(access).english : std::string();
}

}  // namespace qxv::cli
