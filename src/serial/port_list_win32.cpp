// The COM ports of this computer: the ports device class through SetupAPI, with the
// friendly names the device manager shows, and the ports the system's serial map names
// that have no device entry (virtual ports). Each port says where it is plugged in: its
// location path and the place read from it.

#include <windows.h>
// clang-format off
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <map>

#include "core/win32_text.h"
#include "serial/port_list.h"

namespace qxv {

namespace {

std::string RegistryText(HKEY key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD type = 0;
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return WideToUtf8(std::wstring(value, size / sizeof(wchar_t)).c_str());
}

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t value[1024] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(value),
                                           sizeof(value) - sizeof(wchar_t), nullptr)) {
        return {};
    }
    return WideToUtf8(value);  // a multi-string's first entry for the hardware IDs
}

// "USB\VID_0403&PID_6001\..." gives 0403 and 6001.
void FillUsbIds(const std::string& hardwareId, SerialPortInfo& info) {
    std::string upper = hardwareId;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const size_t vid = upper.find("VID_");
    const size_t pid = upper.find("PID_");
    if (vid != std::string::npos && pid != std::string::npos) {
        info.vendorId = hardwareId.substr(vid + 4, 4);
        info.productId = hardwareId.substr(pid + 4, 4);
    }
}

bool IsComName(const std::string& name) {
    return name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
           (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm');
}

void AddClassPorts(std::map<std::string, SerialPortInfo>& found) {
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        const std::string name = RegistryText(key, L"PortName");
        RegCloseKey(key);
        if (!IsComName(name)) {
            continue;  // a printer port (LPTn) shares the class
        }
        SerialPortInfo info;
        info.devicePath = name;
        info.product = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
        info.vendor = DeviceProperty(set, device, SPDRP_MFG);
        FillUsbIds(DeviceProperty(set, device, SPDRP_HARDWAREID), info);
        // Where it is plugged in: the first location path is the PCIROOT(...)#... form.
        info.locationPath = DeviceProperty(set, device, SPDRP_LOCATION_PATHS);
        info.place = PlaceFromLocation(info.locationPath,
                                       DeviceProperty(set, device, SPDRP_LOCATION_INFORMATION));
        found.emplace(name, std::move(info));
    }
    SetupDiDestroyDeviceInfoList(set);
}

void AddSerialMapPorts(std::map<std::string, SerialPortInfo>& found) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[256] = {};
        DWORD dataSize = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        const std::string name = WideToUtf8(data);
        if (IsComName(name) && found.count(name) == 0) {
            SerialPortInfo info;
            info.devicePath = name;
            found.emplace(name, std::move(info));
        }
    }
    RegCloseKey(key);
}

// Exclusive, as the driver opens it: a port in use by another program does not open.
bool OpensNow(const std::string& name) {
    const std::wstring path = Utf8ToWide("\\\\.\\" + name);
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A port without a working device behind it does not answer for its control block.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const bool answers = GetCommState(port, &dcb) != 0;
    CloseHandle(port);
    return answers;
}

// COM2 before COM10.
int PortNumber(const std::string& name) {
    int number = 0;
    for (size_t i = 3; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialDevices() {
    std::map<std::string, SerialPortInfo> found;
    AddClassPorts(found);
    AddSerialMapPorts(found);
    std::vector<SerialPortInfo> ports;
    for (auto& [name, info] : found) {
        ports.push_back(std::move(info));
    }
    std::stable_sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
        return PortNumber(a.devicePath) < PortNumber(b.devicePath);
    });
    return ports;
}

std::vector<SerialPortInfo> ListSerialPorts() {
    std::vector<SerialPortInfo> ports = ListSerialDevices();
    std::erase_if(ports, [](const SerialPortInfo& port) { return !OpensNow(port.devicePath); });
    return ports;
}

}  // namespace qxv
