/*
 * Formats the result of the ports command, as one JSON object or as an aligned text listing. Both
 * take ports whose state and advice are already filled in, so nothing here opens a device, and
 * both leave out the absent ones. The listing splits the rest into those that open and those that
 * do not, and measures one column width over both groups before it writes a row.
 */
#include "cli/port_probe.h"

#include <algorithm>

#include "core/text.h"
#include "session/json_text.h"

namespace qxv::cli {

namespace {

// Beside a slot: its place, then the device behind a by-path name, the adapter and its
// by-id name. USB descriptors are outside text: they reach the terminal escaped.
std::string Beside(const SerialPortInfo& port) {
    const SlotDetails details = DetailsOf(port);
    std::string text;
    // Empty parts are skipped, so no double space appears. With place "2-1", device "ttyUSB0" and
    // nothing else the result is "2-1: ttyUSB0"; without the place it is "ttyUSB0".
    for (const std::string* part : {&details.device, &details.adapter, &details.byId}) {
        if (!part->empty()) {
            text += (text.empty() ? "" : " ") + EscapeUnprintable(*part);
        }
    }
    if (details.place.empty()) {
        return text;
    }
    return EscapeUnprintable(details.place) + (text.empty() ? "" : ": " + text);
}

void AppendRow(std::string& out, const std::string& path, size_t width, const std::string& text) {
    // A row without text ends right after the path, with no padding. Otherwise width 12 and a
    // 10-character path give two spaces of padding and two of separation.
    if (text.empty()) {
        out += path + "\n";
    } else {
        out += Format("%-*s  %s\n", static_cast<int>(width), path.c_str(), text.c_str());
    }
}

// The --json help of the ports command names these words too, so both have to change together.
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
    // The rows are finished JSON text, hence AddRaw. With no row left the object is still written.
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
        // Only in-use and denied ports get into closed, so what is not in use was denied; a new
        // PortState would need its own wording here.
        std::string text =
            port->state == PortState::kInUse ? "in use by another program" : "permission denied";
        const std::string beside = Beside(port->info);
        if (!beside.empty()) {
            text += ": " + beside;
        }
        AppendRow(out, SlotName(port->info), width, text);
    }
    // A second pass keeps the advice below the whole table instead of between its rows.
    for (const ProbedPort* port : closed) {
        if (!port->advice.empty()) {
            out += "\n" + port->advice + "\n";
        }
    }
    return out;
}

}  // namespace qxv::cli
