#pragma once
// The options of an upgrade, as every program takes them on its command line: the
// package, the targets (--port, --tcp) and what every board shares. One definition for
// the command line tool and the GUI programs, and one check of what they ask for.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "session/board_run.h"
#include "session/upgrade_request.h"
#include "session/upgrade_target.h"

namespace CLI {
class App;
}

namespace qxv {

struct UpgradeOptions {
    std::string package;
    std::vector<std::string> ports;
    std::vector<std::string> tcps;  // an empty --tcp "" is one of them
    std::string baud;
    std::string downloadBaud;
    bool autoRestart = false;
    bool reboot = false;
    bool continuous = false;  // each slot takes its next board after a verdict
    int jobs = 0;
    std::string report;
    std::string logDir;
    std::vector<std::string> trust;  // --trust key files
    // Which options the command line gave.
    bool baudGiven = false;
    bool downloadBaudGiven = false;
    bool reportGiven = false;
};

// The rates as the command line takes them ("2400", ...).
std::vector<std::string> RateTexts(std::span<const int32_t> rates);

// Adds PACKAGE and the upgrade options to app, filling options. The function returned is
// called after parsing: it notes which options were given. afterJobs adds a program's own
// options where they belong in its help, after --jobs.
std::function<void()> AddUpgradeOptions(CLI::App& app, UpgradeOptions& options,
                                        const std::function<void()>& afterJobs = {});

// What the options ask for, once checked: the job every board shares and its targets.
struct CheckedUpgrade {
    UpgradeJob job;  // its trust comes from the system's folders and the --trust keys
    std::vector<UpgradeTarget> targets;
};

// The options' request check (CheckUpgradeRequest: the links, sockets, the targets, the
// log folder and the record file) and, once it accepts them, the upgrade they ask for.
RequestCheck CheckUpgradeOptions(const UpgradeOptions& options, CheckedUpgrade* upgrade);

}  // namespace qxv
