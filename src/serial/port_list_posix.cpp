#include "serial/port_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

namespace qxv {

namespace fs = std::filesystem;

namespace port_list_internal {

namespace {

// The first line of a sysfs attribute, without its line end; empty when absent.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    return line;
}

// The path as it reads on the live system, for a path found under root.
std::string LivePath(const fs::path& root, const fs::path& path) {
    return (fs::path("/") / path.lexically_relative(root)).lexically_normal().string();
}

// A USB serial adapter's device lies some levels above its tty (interface, then the
// device that carries idVendor); a built-in port has no such ancestor. The kernel names
// that device by its bus and hub ports ("1-1.2"): its place.
void FillUsbDescription(const fs::path& root, const fs::path& ttyEntry, SerialPortInfo& info) {
    std::error_code error;
    fs::path dir = fs::canonical(ttyEntry / "device", error);
    if (error) {
        return;
    }
    const fs::path sysRoot = fs::canonical(root / "sys", error);
    for (; !error && dir.has_relative_path() && dir != sysRoot; dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", error)) {
            info.vendor = ReadAttribute(dir / "manufacturer");
            info.product = ReadAttribute(dir / "product");
            info.serialNumber = ReadAttribute(dir / "serial");
            info.vendorId = ReadAttribute(dir / "idVendor");
            info.productId = ReadAttribute(dir / "idProduct");
            info.place = "usb " + dir.filename().string();
            return;
        }
    }
}

// Non-blocking, so that a port waiting for carrier does not hold us; no controlling
// terminal, so that opening a port never takes over this process's session.
bool OpensNow(const std::string& devicePath) {
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// ttyS2 before ttyS10: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) {
                ++endA;
            }
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) {
                ++endB;
            }
            std::string numberA = a.substr(i, endA - i);
            std::string numberB = b.substr(j, endB - j);
            numberA.erase(0, std::min(numberA.find_first_not_of('0'), numberA.size() - 1));
            numberB.erase(0, std::min(numberB.find_first_not_of('0'), numberB.size() - 1));
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size();
            }
            if (numberA != numberB) {
                return numberA < numberB;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// The links in root/folder (udev's by-id or by-path names): each names its device in
// the given field; a device not seen in sysfs (a pseudo-terminal) joins the list. Sorted,
// so that a device with several names keeps the same one from run to run.
void AddLinkedNames(const fs::path& root, const char* folder, std::string SerialPortInfo::*name,
                    std::map<std::string, SerialPortInfo>& found) {
    std::error_code error;
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator(root / folder, error)) {
        links.push_back(entry.path());
    }
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(link, linkError);
        if (linkError) {
            continue;
        }
        const fs::path underRoot =
            target.is_absolute() ? root / target.relative_path() : link.parent_path() / target;
        const std::string devicePath = LivePath(root, underRoot.lexically_normal());
        auto [it, added] = found.try_emplace(devicePath);
        SerialPortInfo& info = it->second;
        if (added) {
            info.devicePath = devicePath;
            FillUsbDescription(root, root / "sys/class/tty" / underRoot.filename(), info);
        }
        if ((info.*name).empty()) {
            info.*name = LivePath(root, link);
        }
    }
}

}  // namespace

// Every serial device that the tree under root describes, whether or not it opens:
// the ttys in root/sys/class/tty that have a device behind them (consoles and
// pseudo-terminals have none), and whatever root/dev/serial/by-id or by-path links to,
// with the by-path name (the slot) and the USB place beside the device. Paths
// are given as on the live system; root is "/" there and a scratch tree in tests.
std::vector<SerialPortInfo> ScanSerialDevices(const fs::path& root) {
    std::map<std::string, SerialPortInfo> found;
    std::error_code error;

    for (const auto& entry : fs::directory_iterator(root / "sys/class/tty", error)) {
        std::error_code ignored;
        if (!fs::exists(entry.path() / "device", ignored)) {
            continue;
        }
        SerialPortInfo info;
        info.devicePath = "/dev/" + entry.path().filename().string();
        FillUsbDescription(root, entry.path(), info);
        found.emplace(info.devicePath, std::move(info));
    }

    AddLinkedNames(root, "dev/serial/by-id", &SerialPortInfo::byIdPath, found);
    AddLinkedNames(root, "dev/serial/by-path", &SerialPortInfo::byPathPath, found);

    std::vector<SerialPortInfo> ports;
    for (auto& [path, info] : found) {
        ports.push_back(std::move(info));
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return NaturalLess(a.devicePath, b.devicePath);
    });
    return ports;
}

// The devices of ScanSerialDevices that open now, at their live paths.
std::vector<SerialPortInfo> ListOpenableDevices(const fs::path& root) {
    std::vector<SerialPortInfo> ports = ScanSerialDevices(root);
    std::erase_if(ports, [](const SerialPortInfo& port) { return !OpensNow(port.devicePath); });
    return ports;
}

}  // namespace port_list_internal

std::vector<SerialPortInfo> ListSerialPorts() {
    return port_list_internal::ListOpenableDevices("/");
}

std::vector<SerialPortInfo> ListSerialDevices() {
    return port_list_internal::ScanSerialDevices("/");
}

}  // namespace qxv
