/*
 * Finds out why a serial device cannot be used and words the advice for the cause.
 * DiagnoseSerialDevice goes from the general to the particular: does the path exist, is it a
 * character device, does a serial driver own it, and may this user read and write it. For a
 * refusal, ReadDeviceAccess gathers the owner, mode and group facts, and PermissionAdvice chooses
 * the text from them. TtyKindOf and PermissionAdvice work from their arguments alone, so they can
 * be tried with made-up data. PortToOpen is separate and settles whether a name means a local
 * file.
 */
#include "cli/port_check.h"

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

namespace qxv::cli {

namespace {

// The Linux kernel's table of tty drivers, one per line with the device numbers it serves.
constexpr const char* kTtyDriversFile = "/proc/tty/drivers";

std::string GroupName(gid_t gid) {
    const struct group* g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
    const struct passwd* p = ::getpwuid(uid);
    return p != nullptr ? p->pw_name : std::to_string(uid);
}

// Asks about the groups this process runs with. They are set at login, so a group added to the
// account later does not appear here, though AccountHasGroup can see it.
bool SessionHasGroup(gid_t gid) {
    // The effective group is tested by itself because getgroups need not include it.
    if (::getegid() == gid) {
        return true;
    }
    // With size 0 the call just returns the number of groups; the second call fills the vector. If
    // either fails, the loop finds nothing and the answer is false.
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

// Asks the user and group databases instead of the running process. True here and false from
// SessionHasGroup means that the user must log in again.
bool AccountHasGroup(gid_t gid) {
    const struct passwd* p = ::getpwuid(::getuid());
    if (p == nullptr) {
        return false;
    }
    if (p->pw_gid == gid) {
        return true;
    }
    // The passwd entry lies in static storage that a later lookup may overwrite, so the name and
    // group are copied out first.
    const std::string name = p->pw_name;
    const gid_t base = p->pw_gid;
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // When the array is too small, the call fails and sets n to the size needed. A user in 70
    // groups fails with the initial 64, the vector grows to 70, and the second call succeeds.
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

// If the file cannot be opened, the result is empty, which DiagnoseSerialDevice takes as a sign to
// skip the driver check.
std::string ReadTtyDrivers() {
    std::ifstream in(kTtyDriversFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Writes the mode as "ls -l" does: a character device with mode 0660 gives "crw-rw----".
std::string ModeText(unsigned mode) {
    std::string text = S_ISCHR(mode)    ? "c"
                       : S_ISBLK(mode)  ? "b"
                       : S_ISDIR(mode)  ? "d"
                       : S_ISLNK(mode)  ? "l"
                       : S_ISFIFO(mode) ? "p"
                       : S_ISSOCK(mode) ? "s"
                                        : "-";
    const char* letters = "rwxrwxrwx";
    // The mask moves from 0400, the owner's read bit, down to 0001, in step with the nine letters.
    for (int bit = 0; bit < 9; ++bit) {
        text += (mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
    }
    return text;
}

// stat follows links, so the mode and owner are those of the device itself while path keeps the
// given name. When it fails, access is left unchanged.
bool ReadDeviceAccess(const std::string& path, DeviceAccess& access) {
    struct stat st {};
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

// The order of the tests matters: joining the group is advised last, once it is known that the
// group is not root's, that its members may read and write, and that the user is not in it yet.
std::string PermissionAdvice(const DeviceAccess& a) {
    const std::string mode = ModeText(a.mode);
    const char* path = a.path.c_str();
    const char* group = a.group.c_str();
    if (a.gid == 0) {
        // Everyone in the root group could then do as root: never the advice.
        return Format(
            "permission denied on %s: it is owned by %s:%s with mode %s%s. Joining a group "
            "does not help here; ask the administrator for a udev rule that gives it a group "
            "of serial users (for example GROUP=\"dialout\", MODE=\"0660\"), or to run the "
            "upgrade for you.",
            path, a.owner.c_str(), group, mode.c_str(),
            a.uid == 0 ? ", so only root may open it" : "");
    }
    // Both group bits are needed: 0640 leaves 0040 after the mask, so membership would give
    // reading but no writing.
    if ((a.mode & 0060) != 0060) {
        return Format(
            "permission denied on %s: it is owned by %s:%s with mode %s, so even its group may "
            "not read and write it. Ask the administrator for a udev rule that gives the group "
            "read and write access (MODE=\"0660\").",
            path, a.owner.c_str(), group, mode.c_str());
    }
    if (a.groupInSession) {
        return Format(
            "permission denied on %s (owned by %s:%s, mode %s) although this session is in group "
            "%s; ask the administrator what else keeps it closed.",
            path, a.owner.c_str(), group, mode.c_str(), group);
    }
    if (a.groupInAccount) {
        return Format(
            "permission denied on %s (owned by group %s). Your user is in that group, but this "
            "session started before it was added: log out and in again (or run 'newgrp %s').",
            path, group, group);
    }
    return Format(
        "permission denied on %s (owned by group %s). Add your user to that group: "
        "sudo usermod -aG %s $USER, then log out and in again.",
        path, group, group);
}

// Looks for the driver that owns a device number. With a row "serial /dev/ttyS 4 64-95 serial",
// major 4 and minor 64 fall into the range and give kSerial, while minor 1 is left to the other
// rows of major 4. If no row matches, the device is not a tty.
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
        // A line with fewer than five fields, or without a number in third place, is skipped in
        // the same way as one for another major number.
        if (!(fields >> name >> prefix >> driverMajor >> minors >> type) || driverMajor != major) {
            continue;
        }
        unsigned first = 0;
        unsigned last = 0;
        const int read = std::sscanf(minors.c_str(), "%u-%u", &first, &last);
        if (read < 1) {
            continue;
        }
        // A driver with a single device lists one number instead of a range: "5" reads one value
        // and becomes the range 5 to 5.
        if (read == 1) {
            last = first;
        }
        if (minor < first || minor > last) {
            continue;
        }
        // The slave side of a pseudo-terminal passes as serial, so a port emulated in software can
        // be used too.
        return type == "serial" || type == "pty:slave" ? TtyKind::kSerial : TtyKind::kOtherTty;
    }
    return TtyKind::kNotTty;
}

std::string PortToOpen(const std::string& name) {
    // Without a folder the name would be looked for under /dev/. lstat: a link that
    // leads nowhere is still the file meant, and its failure to open is explained as such.
    // A folder of that name is not meant.
    struct stat st {};
    // An empty name, one that already has a folder, and one with no local file all come back as
    // given. A file "board0" in the current folder becomes "./board0", whose slash keeps it from
    // being looked for under /dev/.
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
            return {DeviceProblem::kMissing,
                    Format("serial device %s does not exist. Is the adapter plugged in and the "
                           "name right? 'qx-vantorix-cli ports' lists the serial devices that "
                           "can be opened.",
                           path.c_str())};
        }
        // Other failures, such as a folder that may not be searched, are reported under kMissing
        // too, but the text gives the system's reason.
        return {DeviceProblem::kMissing,
                Format("cannot look at serial device %s: %s", path.c_str(), std::strerror(errno))};
    }
    if (!S_ISCHR(st.st_mode)) {
        return {DeviceProblem::kNotSerial,
                Format("%s is not a serial device (not a character device).", path.c_str())};
    }
    const std::string drivers = ReadTtyDrivers();
    // Without the driver table the kind cannot be told, so the device passes this step instead of
    // being refused.
    if (!drivers.empty()) {
        // st_rdev holds the numbers of the device the node stands for; st_dev would give those of
        // the file system it lies on.
        const TtyKind kind = TtyKindOf(major(st.st_rdev), minor(st.st_rdev), drivers);
        if (kind == TtyKind::kNotTty) {
            return {DeviceProblem::kNotSerial,
                    Format("%s is not a serial device (a character device of another kind).",
                           path.c_str())};
        }
        if (kind == TtyKind::kOtherTty) {
            return {DeviceProblem::kNotSerial,
                    Format("%s is not a serial device (a console or terminal).", path.c_str())};
        }
    }
    // errno is tested right after access() so that no other call can change it. ReadDeviceAccess
    // then looks at the device afresh, and if it has gone in the meantime no permission advice is
    // given.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        DeviceAccess access;
        if (ReadDeviceAccess(path, access)) {
            return {DeviceProblem::kPermission, PermissionAdvice(access)};
        }
    }
    return {};
}

// Meant for the case where DiagnoseSerialDevice found nothing wrong and the open failed all the
// same.
std::string SerialDeviceBusyHint(const std::string& portName) {
    const std::string path = DevicePathForPort(portName);
    return Format(
        "%s could not be opened although it exists and is accessible: it is most likely in use "
        "by another program (see 'fuser -v %s'). Close that program and try again.",
        path.c_str(), path.c_str());
}

}  // namespace qxv::cli
