// qx-vantorix-cli ports: the serial devices that can be opened now, with what the system
// knows about the adapter behind each, and those that exist but cannot be opened, with
// the reason.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/port_probe.h"
#include "serial/port_list.h"

namespace qxv::cli {

namespace {

int RunPorts() {
    std::vector<ProbedPort> ports;
    for (SerialPortInfo& info : ListSerialDevices()) {
        ProbedPort port;
        port.state = ProbePort(info.devicePath);
        if (port.state == PortState::kPermissionDenied) {
            port.advice = PermissionAdviceFor(info.devicePath);
        }
        port.info = std::move(info);
        ports.push_back(std::move(port));
    }
    std::fputs(PortsListing(ports).c_str(), stdout);
    return kExitOk;
}

const bool kRegistered = RegisterCommand(
    30, "ports",
    "List the serial devices that can be opened now, and those that cannot with the reason",
    [](CLI::App& sub) -> CommandRunner {
        sub.footer("Exit code: 0, also when no serial device can be opened.");
        return [] { return RunPorts(); };
    });

}  // namespace

}  // namespace qxv::cli
