// Windows opens a COM port by its device name, whatever its case: the identity is the
// name under the device namespace in capitals (ASCII, as every port name is).

#include "session/port_identity.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>

#include "serial/serial_driver.h"

namespace qxv {

std::string SerialPortIdentity(const std::string& port) {
    std::string device = DevicePathForPort(port);
    std::transform(device.begin(), device.end(), device.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
    });
    return "serial:" + device;
}

std::string ReceiverIdentity(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string address;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        if (::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
            address = text;
        }
    }
    if (found != nullptr) {
        ::freeaddrinfo(found);
    }
    if (address.empty()) {
        address = host;
        std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) {
            return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
        });
    }
    return "tcp:" + address + ":" + std::to_string(port);
}

}  // namespace qxv
