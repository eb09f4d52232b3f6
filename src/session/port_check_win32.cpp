// Plain-words diagnosis of a COM port that an upgrade cannot use, on Windows: there
// are no device permissions to explain, only a name that is no port name, a device of
// another kind, a port that is not there or one that is in use.

#include "session/port_check.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "core/win32_text.h"

namespace qxv {

namespace {

// "COM3" for "COM3" and for "\\.\COM3".
std::string DosName(const std::string& portName) {
    const size_t prefix = portName.find("\\\\.\\");
    return prefix == std::string::npos ? portName : portName.substr(prefix + 4);
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The names Windows keeps for its devices that are no serial port (AUX is COM1's alias).
bool IsOtherDosDevice(const std::string& name) {
    const std::string upper = Upper(name);
    if (upper == "NUL" || upper == "CON" || upper == "PRN" || upper == "CONIN$" ||
        upper == "CONOUT$" || upper == "CLOCK$") {
        return true;
    }
    return upper.size() == 4 && upper.compare(0, 3, "LPT") == 0 && upper[3] >= '0' &&
           upper[3] <= '9';
}

}  // namespace

std::string PortToOpen(const std::string& name) {
    return name;
}

DeviceDiagnosis DiagnoseSerialDevice(const std::string& portName) {
    const std::string name = DosName(portName);
    const std::string shown = EscapeUnprintable(name);
    // "COM8:" is how some programs write a port; the device is named without the colon,
    // and the system may still find something under the other name.
    if (name.size() > 1 && name.back() == ':') {
        const std::string bare = EscapeUnprintable(name.substr(0, name.size() - 1));
        return {DeviceProblem::kMissing, Say(TextId::kComPortColon, shown.c_str(), bare.c_str())};
    }
    if (IsOtherDosDevice(name)) {
        return {DeviceProblem::kNotSerial, Say(TextId::kComPortOtherDevice, shown.c_str())};
    }
    wchar_t target[1024];
    if (QueryDosDeviceW(Utf8ToWide(name).c_str(), target, 1024) == 0 &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
        return {DeviceProblem::kMissing, Say(TextId::kComPortMissing, shown.c_str())};
    }
    return {};
}

Said SerialDeviceBusyHint(const std::string& portName) {
    const std::string name = EscapeUnprintable(DosName(portName));
    return Say(TextId::kComPortBusy, name.c_str());
}

}  // namespace qxv
