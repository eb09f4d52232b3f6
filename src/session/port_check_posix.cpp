/*
 * Explains why a serial device cannot be used, without opening it. DiagnoseSerialDevice narrows
 * the cause in steps: the path can be looked at, is a character device, belongs to a serial tty
 * driver, and may be read and written; the first step that fails gives the answer. Only a denied
 * access goes on to ReadDeviceAccess, whose owner, groups and mode PermissionAdvice turns into
 * something the user can do.
 */
#include "session/port_check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/text.h"
#include "serial/serial_driver.h"

namespace qxv {

namespace {

constexpr const char* kTtyDriversFile = "/proc/tty/drivers";

std::string GroupName(gid_t gid) {
    const struct group* g = ::getgrgid(gid);
    // A gid without an entry in the group database is shown as its number.
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
    const struct passwd* p = ::getpwuid(uid);
    return p != nullptr ? p->pw_name : std::to_string(uid);
}

bool SessionHasGroup(gid_t gid) {
    // Asked separately because POSIX leaves open whether getgroups lists the effective group.
    if (::getegid() == gid) {
        return true;
    }
    // A size of 0 only asks for the count, which sizes the buffer for the second call. If that
    // call fails, got is -1, the loop does not run and the answer is no.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    const int got = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

// Reads the user database, not this process: a group granted after login shows up here but not in
// SessionHasGroup, and PermissionAdvice relies on that difference.
bool AccountHasGroup(gid_t gid) {
    const struct passwd* p = ::getpwuid(::getuid());
    if (p == nullptr) {
        return false;
    }
    if (p->pw_gid == gid) {
        return true;
    }
    // Copied because getpwuid's result lies in static storage that a later database lookup may
    // overwrite.
    const std::string name = p->pw_name;
    const gid_t base = p->pw_gid;
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // With too small a buffer getgrouplist returns -1 and sets n to the number needed: for 70
    // groups the first call fails with n at 70, and the second has room for all.
    if (::getgrouplist(name.c_str(), base, groups.data(), &n) < 0) {
        groups.resize(static_cast<size_t>(n));
        if (::getgrouplist(name.c_str(), base, groups.data(), &n) < 0) {
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (groups[static_cast<size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

std::string ReadTtyDrivers() {
    // A file that cannot be read gives an empty string, which DiagnoseSerialDevice takes as "no
    // driver list".
    std::ifstream in(kTtyDriversFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string ModeText(unsigned mode) {
    std::string text = S_ISCHR(mode)    ? "c"
                       : S_ISBLK(mode)  ? "b"
                       : S_ISDIR(mode)  ? "d"
                       : S_ISLNK(mode)  ? "l"
                       : S_ISFIFO(mode) ? "p"
                       : S_ISSOCK(mode) ? "s"
                                        : "-";
    const char* letters = "rwxrwxrwx";
    // The mask starts at the owner's read bit and moves right to the others' execute bit, in step
    // with letters: 0660 gives "rw-rw----".
    for (int bit = 0; bit < 9; ++bit) {
        text += (mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
    }
    return text;
}

bool ReadDeviceAccess(const std::string& path, DeviceAccess& access) {
    struct stat st {};
    // stat follows links, so owner, group and mode are the device's and not those of a link to it.
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    access.path = path;
    access.mode = st.st_mode;
    access.uid = st.st_uid;
    access.gid = st.st_gid;
    access.owner = UserName(st.st_uid);
    access.group = GroupName(st.st_gid);
    access.groupInSession = SessionHasGroup(st.st_gid);
    access.groupInAccount = AccountHasGroup(st.st_gid);
    return true;
}

Said PermissionAdvice(const DeviceAccess& a) {
    const std::string mode = ModeText(a.mode);
    const char* path = a.path.c_str();
    const char* owner = a.owner.c_str();
    const char* group = a.group.c_str();
    if (a.gid == 0) {
        // Everyone in the root group could then do as root: never the advice.
        return Say(a.uid == 0 ? TextId::kPortDeniedRootOnly : TextId::kPortDeniedRootGroup, path,
                   owner, group, mode.c_str());
    }
    // The group needs both read and write. With 0640 the masked value is 0040, so joining the
    // group would not be enough and must not be advised.
    if ((a.mode & 0060) != 0060) {
        return Say(TextId::kPortDeniedGroupMode, path, owner, group, mode.c_str());
    }
    // The session is asked before the account: a process that already has the group gains nothing
    // from a new login, while one whose account alone lists it needs just that.
    if (a.groupInSession) {
        return Say(TextId::kPortDeniedInGroup, path, owner, group, mode.c_str(), group);
    }
    if (a.groupInAccount) {
        return Say(TextId::kPortDeniedNewLogin, path, group, group);
    }
    return Say(TextId::kPortDeniedJoinGroup, path, group, group);
}

TtyKind TtyKindOf(unsigned major, unsigned minor, const std::string& driversText) {
    std::istringstream lines(driversText);
    std::string line;
    while (std::getline(lines, line)) {
        // name, device prefix, major, minor or minor range, type
        std::istringstream fields(line);
        std::string name;
        std::string prefix;
        std::string minors;
        std::string type;
        unsigned driverMajor = 0;
        // Lines with fewer than five fields, or whose third is no number, are skipped like those
        // of another major.
        if (!(fields >> name >> prefix >> driverMajor >> minors >> type) || driverMajor != major) {
            continue;
        }
        unsigned first = 0;
        unsigned last = 0;
        // A range such as "64-111" reads two numbers; a single minor such as "64" reads one, and
        // last is then set to first. Both ends belong to the range.
        const int read = std::sscanf(minors.c_str(), "%u-%u", &first, &last);
        if (read < 1) {
            continue;
        }
        if (read == 1) {
            last = first;
        }
        if (minor < first || minor > last) {
            continue;
        }
        // The first line that covers both numbers decides. Any type but these two, such as
        // "system:console" or "pty:master", is a terminal but no serial line.
        return type == "serial" || type == "pty:slave" ? TtyKind::kSerial : TtyKind::kOtherTty;
    }
    return TtyKind::kNotTty;
}

std::string PortToOpen(const std::string& name) {
    // Without a folder the name would be looked for under /dev/. lstat: a link that
    // leads nowhere is still the file meant, and its failure to open is explained as such.
    // A folder of that name is not meant.
    struct stat st {};
    if (name.empty() || name.find('/') != std::string::npos || ::lstat(name.c_str(), &st) != 0 ||
        S_ISDIR(st.st_mode)) {
        return name;
    }
    return "./" + name;
}

DeviceDiagnosis DiagnoseSerialDevice(const std::string& portName) {
    const std::string path = DevicePathForPort(portName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {DeviceProblem::kMissing, Say(TextId::kPortMissing, path.c_str())};
        }
        // Kept at once, since the calls that build the message may change errno.
        const int error = errno;
        return {DeviceProblem::kMissing,
                Say(TextId::kPortUnreadable, path.c_str(), std::strerror(error))};
    }
    if (!S_ISCHR(st.st_mode)) {
        return {DeviceProblem::kNotSerial, Say(TextId::kPortNotCharDevice, path.c_str())};
    }
    const std::string drivers = ReadTtyDrivers();
    // Without a driver list the kind cannot be told, so this step is skipped rather than calling
    // every device not serial.
    if (!drivers.empty()) {
        // st_rdev holds the numbers of the device the node stands for; st_dev would be those of
        // the file system it lies on.
        const TtyKind kind = TtyKindOf(major(st.st_rdev), minor(st.st_rdev), drivers);
        if (kind == TtyKind::kNotTty) {
            return {DeviceProblem::kNotSerial, Say(TextId::kPortOtherDevice, path.c_str())};
        }
        if (kind == TtyKind::kOtherTty) {
            return {DeviceProblem::kNotSerial, Say(TextId::kPortConsole, path.c_str())};
        }
    }
    // access tests with the real user and group, not the effective ones. Failures other than
    // EACCES are not permission problems and fall through to kNone.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        DeviceAccess access;
        if (ReadDeviceAccess(path, access)) {
            return {DeviceProblem::kPermission, PermissionAdvice(access)};
        }
    }
    return {};
}

Said SerialDeviceBusyHint(const std::string& portName) {
    const std::string path = DevicePathForPort(portName);
    return Say(TextId::kPortBusy, path.c_str(), path.c_str());
}

}  // namespace qxv
