// qx-vantorix-cli ports: the serial devices that can be opened now, each by its slot
// and place, with what the system knows about the adapter behind it, and those that exist
// but cannot be opened, with the reason.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/port_probe.h"
#include "serial/port_list.h"

namespace qxv::cli {

namespace {

int RunPorts(bool json) {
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
    std::fputs((json ? PortsJson(ports) : PortsListing(ports)).c_str(), stdout);
    return kExitOk;
}

const bool kRegistered = RegisterCommand(
    30, "ports",
    "List the serial devices that can be opened now, and those that cannot with the reason",
    [](CLI::App& sub) -> CommandRunner {
        auto json = std::make_shared<bool>(false);
        sub.add_flag("--json", *json,
                     "One JSON object instead of the text: v, ports (device, state: opens, "
                     "permission-denied or in-use, by_id, vendor, product, serial_number, "
                     "vendor_id, product_id, slot: the name --port takes that stays when the "
                     "adapter is plugged in again at the same place, by_path, location_path, "
                     "place: where it is plugged in, advice)");
        sub.footer("Exit code: 0, also when no serial device can be opened.");
        return [json] { return RunPorts(*json); };
    });

}  // namespace

}  // namespace qxv::cli
