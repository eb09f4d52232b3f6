// qx-vantorix-cli ports: the serial devices that can be opened now, with what the system
// knows about the adapter behind each.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "serial/port_list.h"

namespace qxv::cli {

namespace {

std::string Describe(const SerialPortInfo& port) {
    std::string name = port.vendor;
    if (!port.product.empty()) {
        name += (name.empty() ? "" : " ") + port.product;
    }
    std::vector<std::string> details;
    if (!port.vendorId.empty() || !port.productId.empty()) {
        details.push_back("USB " + port.vendorId + ":" + port.productId);
    }
    if (!port.serialNumber.empty()) {
        details.push_back("serial " + port.serialNumber);
    }
    std::string text = name;
    if (!details.empty()) {
        std::string joined;
        for (const std::string& detail : details) {
            joined += (joined.empty() ? "" : ", ") + detail;
        }
        text += (text.empty() ? "(" : " (") + joined + ")";
    }
    if (!port.byIdPath.empty()) {
        text += (text.empty() ? "" : " ") + port.byIdPath;
    }
    return text;
}

int RunPorts() {
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    if (ports.empty()) {
        std::printf("No serial device can be opened on this machine.\n");
        return kExitOk;
    }
    size_t width = 0;
    for (const SerialPortInfo& port : ports) {
        width = std::max(width, port.devicePath.size());
    }
    for (const SerialPortInfo& port : ports) {
        const std::string description = Describe(port);
        if (description.empty()) {
            std::printf("%s\n", port.devicePath.c_str());
        } else {
            std::printf("%-*s  %s\n", static_cast<int>(width), port.devicePath.c_str(),
                        description.c_str());
        }
    }
    return kExitOk;
}

const bool kRegistered =
    RegisterCommand(30, "ports", "List the serial devices that can be opened now",
                    [](CLI::App& sub) -> CommandRunner {
                        sub.footer("Exit code: 0, also when no serial device can be opened.");
                        return [] { return RunPorts(); };
                    });

}  // namespace

}  // namespace qxv::cli
