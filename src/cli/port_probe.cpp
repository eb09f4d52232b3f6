#include "cli/port_probe.h"

#include <algorithm>

#include "core/text.h"
#include "session/json_text.h"

namespace qxv::cli {

namespace {

// USB descriptors are outside text: they reach the terminal escaped.
std::string Describe(const SerialPortInfo& port) {
    std::string name = EscapeUnprintable(port.vendor);
    if (!port.product.empty()) {
        if (!name.empty()) {
            name += ' ';
        }
        name += EscapeUnprintable(port.product);
    }
    std::vector<std::string> details;
    if (!port.vendorId.empty() || !port.productId.empty()) {
        details.push_back("USB " + EscapeUnprintable(port.vendorId) + ":" +
                          EscapeUnprintable(port.productId));
    }
    if (!port.serialNumber.empty()) {
        details.push_back("serial " + EscapeUnprintable(port.serialNumber));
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
        if (!text.empty()) {
            text += ' ';
        }
        text += EscapeUnprintable(port.byIdPath);
    }
    return text;
}

// Beside a slot: its place and, when the slot is a by-path name, the device it leads to
// now, then the adapter's description.
std::string Beside(const SerialPortInfo& port) {
    std::string text = SlotName(port) != port.devicePath ? EscapeUnprintable(port.devicePath) : "";
    const std::string description = Describe(port);
    if (!description.empty()) {
        text += (text.empty() ? "" : " ") + description;
    }
    if (port.place.empty()) {
        return text;
    }
    return EscapeUnprintable(port.place) + (text.empty() ? "" : ": " + text);
}

void AppendRow(std::string& out, const std::string& path, size_t width, const std::string& text) {
    if (text.empty()) {
        out += path + "\n";
    } else {
        out += Format("%-*s  %s\n", static_cast<int>(width), path.c_str(), text.c_str());
    }
}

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

}  // namespace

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

std::string PortsListing(const std::vector<ProbedPort>& ports) {
    std::vector<const ProbedPort*> opening;
    std::vector<const ProbedPort*> closed;
    size_t width = 0;
    for (const ProbedPort& port : ports) {
        if (port.state == PortState::kOpens) {
            opening.push_back(&port);
        } else if (port.state != PortState::kAbsent) {
            closed.push_back(&port);
        } else {
            continue;
        }
        width = std::max(width, SlotName(port.info).size());
    }
    std::string out;
    if (opening.empty()) {
        out += "No serial device can be opened on this machine.\n";
    }
    for (const ProbedPort* port : opening) {
        AppendRow(out, SlotName(port->info), width, Beside(port->info));
    }
    if (closed.empty()) {
        return out;
    }
    out += "\nSerial devices that exist but cannot be opened now:\n";
    for (const ProbedPort* port : closed) {
        std::string text =
            port->state == PortState::kInUse ? "in use by another program" : "permission denied";
        const std::string beside = Beside(port->info);
        if (!beside.empty()) {
            text += ": " + beside;
        }
        AppendRow(out, SlotName(port->info), width, text);
    }
    for (const ProbedPort* port : closed) {
        if (!port->advice.empty()) {
            out += "\n" + port->advice + "\n";
        }
    }
    return out;
}

}  // namespace qxv::cli
