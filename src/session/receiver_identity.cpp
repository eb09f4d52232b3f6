// What makes two --tcp names the same receiver: the IPv4 address the name resolves to.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cctype>

#include "session/port_identity.h"

namespace qxv {

std::string ReceiverIdentity(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string address;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        char text[INET_ADDRSTRLEN] = {};
        // The cast holds because the hints restrict results to AF_INET.
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        if (::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
            address = text;
        }
    }
    if (found != nullptr) {
        ::freeaddrinfo(found);
    }
    // An unresolved name stands for itself, in lower case because host names ignore case. Bytes
    // from 0x80 up stay as they are, which keeps UTF-8 sequences intact.
    if (address.empty()) {
        address = host;
        std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) {
            return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
        });
    }
    return "tcp:" + address + ":" + std::to_string(port);
}

}  // namespace qxv
