#include "cli/port_probe.h"

#include <windows.h>

#include "core/win32_text.h"
#include "serial/serial_driver.h"

namespace qxv::cli {

PortState ProbePort(const std::string& devicePath) {
    const std::wstring path = Utf8ToWide(DevicePathForPort(devicePath));
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        // A COM port is opened exclusively: another program's handle denies access.
        const DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                   ? PortState::kInUse
                   : PortState::kAbsent;
    }
    // A port that opens but has no working device behind it (a mapping whose device is
    // gone) does not answer for its control block.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const bool answers = GetCommState(port, &dcb) != 0;
    CloseHandle(port);
    return answers ? PortState::kOpens : PortState::kAbsent;
}

// Windows gives every user the COM ports; a denied one is in use.
std::string PermissionAdviceFor(const std::string&) {
    return {};
}

}  // namespace qxv::cli
