// Plain-words diagnosis of a COM port that an upgrade cannot use, on Windows: there
// are no device permissions to explain, only a port that is not there or is in use.

#include "session/port_check.h"

#include <windows.h>

#include "core/text.h"
#include "core/win32_text.h"

namespace qxv {

namespace {

// "COM3" for "COM3" and for "\\.\COM3".
std::string DosName(const std::string& portName) {
    const size_t prefix = portName.find("\\\\.\\");
    return prefix == std::string::npos ? portName : portName.substr(prefix + 4);
}

}  // namespace

std::string PortToOpen(const std::string& name) {
    return name;
}

DeviceDiagnosis DiagnoseSerialDevice(const std::string& portName) {
    const std::string name = DosName(portName);
    wchar_t target[1024];
    if (QueryDosDeviceW(Utf8ToWide(name).c_str(), target, 1024) == 0 &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
        return {DeviceProblem::kMissing,
                Say(TextId::kComPortMissing, EscapeUnprintable(name).c_str())};
    }
    return {};
}

Said SerialDeviceBusyHint(const std::string& portName) {
    const std::string name = EscapeUnprintable(DosName(portName));
    return Say(TextId::kComPortBusy, name.c_str());
}

}  // namespace qxv
