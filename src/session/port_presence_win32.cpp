// A port name's device on Windows: what the COM name maps to in the system's device
// namespace (\Device\Serial0, \Device\VCP0, ...); empty while the adapter is unplugged,
// and while the mapping stays but no device is found behind it (Wine keeps a COM name's
// mapping whether or not the file it leads to exists; so may a driver whose device went).

#include <windows.h>

#include <string>

#include "core/win32_text.h"
#include "serial/serial_driver.h"

namespace qxv {

namespace {

// Whether the port says there is no device behind it: it is not found, or it opens but
// does not answer as a serial port (under Wine a COM name whose file has gone opens and
// then fails every request). In use (another program's, or this slot's own listening)
// counts as there; an open is closed at once.
bool NoDeviceBehind(const std::string& devicePath) {
    const std::wstring wide = Utf8ToWide(devicePath);
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
               error == ERROR_DEV_NOT_EXIST;
    }
    DCB state{};
    state.DCBlength = sizeof state;
    const bool serial = GetCommState(handle, &state) != 0;
    CloseHandle(handle);
    return !serial;
}

}  // namespace

std::string PortDeviceIdentity(const std::string& port) {
    const std::string devicePath = DevicePathForPort(port);
    std::string name = devicePath;
    const std::string prefix = "\\\\.\\";
    if (name.rfind(prefix, 0) == 0) {
        name.erase(0, prefix.size());
    }
    wchar_t target[1024] = {};
    const std::wstring wide = Utf8ToWide(name);
    if (QueryDosDeviceW(wide.c_str(), target, 1024) == 0 || NoDeviceBehind(devicePath)) {
        return "";
    }
    return WideToUtf8(target);
}

}  // namespace qxv
