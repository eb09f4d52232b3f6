#pragma once
// An upgrade request as the options give it (the package, its targets and the options of
// their links), checked once before anything runs, for every face that takes one.

#include <string>
#include <vector>

#include "session/upgrade_target.h"

namespace qxv {

struct UpgradeRequest {
    std::vector<std::string> ports;  // --port names as given
    std::vector<std::string> tcps;   // --tcp HOST[:PORT] as given (an empty one counts)
    bool baudGiven = false;
    bool downloadBaudGiven = false;
    bool autoRestart = false;
    bool reboot = false;
    bool continuous = false;  // --continuous: serial targets only
    std::string logDir;       // empty: the current folder
    bool reportGiven = false;
    std::string report;  // the record file
};

struct RequestCheck {
    enum class Refusal {
        kNone,
        kUsage,    // the options do not fit together, or name a target or file wrongly
        kSockets,  // sockets could not be started (the request itself may be fine)
    };
    Refusal refusal = Refusal::kNone;
    std::string problem;                 // why, for a refusal
    std::vector<UpgradeTarget> targets;  // the boards the request reaches, once accepted
    bool Accepted() const { return refusal == Refusal::kNone; }
};

// The checks, in their order: the options of each link need a target on it and port
// names fit the driver; sockets start (a receiver's name is resolved to tell two names
// of one receiver apart); the targets (no board twice); the log folder exists; the
// record's file name and folder can take it. Port names mean what PortToOpen says.
RequestCheck CheckUpgradeRequest(const UpgradeRequest& request);

}  // namespace qxv
