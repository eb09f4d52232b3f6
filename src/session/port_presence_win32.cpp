// A port name's device on Windows: what the COM name maps to in the system's device
// namespace (\Device\Serial0, \Device\VCP0, ...); empty while the adapter is unplugged.

#include <windows.h>

#include <string>

#include "core/win32_text.h"
#include "serial/serial_driver.h"

namespace qxv {

std::string PortDeviceIdentity(const std::string& port) {
    std::string name = DevicePathForPort(port);
    const std::string prefix = "\\\\.\\";
    if (name.rfind(prefix, 0) == 0) {
        name.erase(0, prefix.size());
    }
    wchar_t target[1024] = {};
    const std::wstring wide = Utf8ToWide(name);
    if (QueryDosDeviceW(wide.c_str(), target, 1024) == 0) {
        return "";
    }
    return WideToUtf8(target);
}

}  // namespace qxv
