// Port names on POSIX systems: "COMn" is the n-th built-in port, /dev/ttyS(n-1).

#include <algorithm>
#include <cctype>
#include <string>

#include "serial/serial_driver.h"

namespace qxv {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string DevicePathForPort(std::string_view portName) {
    // A Windows device prefix names the same port without it.
    if (portName.substr(0, 4) == "\\\\.\\") {
        portName.remove_prefix(4);
    }
    if (portName.find('/') != std::string_view::npos) {
        return std::string(portName);
    }
    if (StartsWithNoCase(portName, "COM") && portName.size() > 3 && portName.size() <= 6) {
        std::string_view digits = portName.substr(3);
        if (std::all_of(digits.begin(), digits.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            const int number = std::stoi(std::string(digits));
            if (number >= 1) {
                return "/dev/ttyS" + std::to_string(number - 1);
            }
        }
    }
    return "/dev/" + std::string(portName);
}

}  // namespace qxv
