#pragma once
// The options of an upgrade, as every program takes them on its command line: the
// package, the targets (--port, --tcp) and what every board shares. One definition for
// the command line tool and the GUI programs, and one check of what they ask for.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "session/board_run.h"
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

// What is wrong with the options for the links they choose, or empty. Options of one link
// need at least one target on that link.
std::string LinkOptionProblem(const UpgradeOptions& options);

// What the options ask for, checked before anything runs.
struct UpgradeRequest {
    UpgradeJob job;  // its trust comes from the system's folders and the --trust keys
    std::vector<UpgradeTarget> targets;
};

// The checks of the options after the ports are named as they are to be opened and the
// sockets are started (a receiver's name is resolved to tell two names of one receiver):
// the links, the targets, the log folder and the record file. False with the reason, as
// the command line tool says it after its name, when one fails.
bool MakeUpgradeRequest(const UpgradeOptions& options, UpgradeRequest* request,
                        std::string* problem);

}  // namespace qxv
