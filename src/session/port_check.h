#pragma once
// What a port name means, and a plain-words diagnosis of a serial device that an upgrade
// cannot use, with what the operator can do about it: decided here for every face.

#include <string>

#include "core/said.h"

namespace qxv {

enum class DeviceProblem {
    kNone,        // nothing found that would keep the device from opening
    kMissing,     // no such device, or it cannot be looked at
    kNotSerial,   // it exists but is no serial line (a file, /dev/null, a console)
    kPermission,  // this user may not read and write it
};

struct DeviceDiagnosis {
    DeviceProblem problem = DeviceProblem::kNone;
    Said text;  // what is wrong and what to do, in both languages; empty for kNone
};

// The name an upgrade opens for a --port name. POSIX: a bare name (no folder) that is a
// file in the current folder, such as a link to a pseudo-terminal, is that file
// ("./NAME"); any other name stays as given (COMn, a name under /dev/, a path). Windows:
// the name as given (a COM port is no file in a folder).
std::string PortToOpen(const std::string& name);

// What is wrong with the device a port name stands for, checked without opening it
// (opening a real port toggles its modem lines).
DeviceDiagnosis DiagnoseSerialDevice(const std::string& portName);

// Said when the device could not be opened although nothing of the above is wrong.
Said SerialDeviceBusyHint(const std::string& portName);

// "crw-rw----", as ls shows a mode.
std::string ModeText(unsigned mode);

// Who may open a device node, and where this process stands.
struct DeviceAccess {
    std::string path;
    unsigned mode = 0;  // st_mode
    unsigned uid = 0;
    unsigned gid = 0;
    std::string owner;            // user name (or number)
    std::string group;            // group name (or number)
    bool groupInSession = false;  // this process has the device's group
    bool groupInAccount = false;  // the user's account lists it (a new login brings it)
};

// Looks the path up (stat, the user and group databases, this process's groups).
// False when the path cannot be looked at.
bool ReadDeviceAccess(const std::string& path, DeviceAccess& access);

// What to do about a device this user may not open: joining its group only where that
// helps (never the root group), else a udev rule or the administrator.
Said PermissionAdvice(const DeviceAccess& access);

// How the kernel's list of tty drivers (the text of /proc/tty/drivers) places a
// character device's numbers.
enum class TtyKind {
    kSerial,    // a serial line: a UART, a USB adapter, a pseudo-terminal
    kOtherTty,  // a console or another terminal that is no serial line
    kNotTty,    // no tty driver has these numbers
};
TtyKind TtyKindOf(unsigned major, unsigned minor, const std::string& driversText);

}  // namespace qxv
