#pragma once
// Whether a serial device opens now, and the listing of the ports command.

#include <string>
#include <vector>

#include "serial/port_list.h"

namespace qxv::cli {

enum class PortState {
    kOpens,             // opens for reading and writing, and nobody holds it
    kPermissionDenied,  // this user may not open it
    kInUse,             // another program holds it
    kAbsent,            // the system names it but there is nothing behind it (no UART)
};

// Opens the device the way the serial driver does (POSIX: non-blocking, no controlling
// terminal, then the exclusive lock; Windows: exclusively) and closes it again.
PortState ProbePort(const std::string& devicePath);

// What to do about a device this user may not open (empty when there is no advice).
std::string PermissionAdviceFor(const std::string& devicePath);

struct ProbedPort {
    SerialPortInfo info;
    PortState state = PortState::kOpens;
    std::string advice;  // for kPermissionDenied: what to do about it
};

// The ports command's text: the devices that open, one a line as before; then those
// that exist but cannot be opened, with the reason; then the advice for them. Each line
// starts with the slot (the by-path name where there is one, else the device), then the
// place, the device behind a by-path name and the adapter. Texts the devices report about
// themselves are shown escaped.
std::string PortsListing(const std::vector<ProbedPort>& ports);

// The ports command's --json: one object, "v" and "ports", each device that is there with
// what the system knows about it (the fields of the first version first, in their order).
std::string PortsJson(const std::vector<ProbedPort>& ports);

}  // namespace qxv::cli
