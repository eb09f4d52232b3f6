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
#include "session/json_text.h"

namespace qxv::cli {

namespace {

const char* StateName(PortState state) {
    switch (state) {
        case PortState::kOpens:
            return "opens";
        case PortState::kPermissionDenied:
            return "permission-denied";
        case PortState::kInUse:
            return "in-use";
        case PortState::kAbsent:
            return "absent";
    }
    return "unknown";
}

// One JSON object: "v" and "ports", each device with what the system knows about it.
std::string PortsJson(const std::vector<ProbedPort>& ports) {
    std::vector<std::string> rows;
    for (const ProbedPort& p : ports) {
        if (p.state == PortState::kAbsent) {
            continue;  // as in the text: nothing is behind it
        }
        JsonLine row;
        row.Add("device", p.info.devicePath)
            .Add("state", StateName(p.state))
            .Add("by_id", p.info.byIdPath)
            .Add("vendor", p.info.vendor)
            .Add("product", p.info.product)
            .Add("serial_number", p.info.serialNumber)
            .Add("vendor_id", p.info.vendorId)
            .Add("product_id", p.info.productId)
            .Add("slot", SlotName(p.info))
            .Add("by_path", p.info.byPathPath)
            .Add("location_path", p.info.locationPath)
            .Add("place", p.info.place);
        if (!p.advice.empty()) {
            row.Add("advice", p.advice);
        }
        rows.push_back(row.Text());
    }
    return JsonLine().Add("v", 1).AddRaw("ports", JsonArray(rows)).Text() + "\n";
}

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
