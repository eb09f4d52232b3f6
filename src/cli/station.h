#pragma once
// A production-line run: several boards upgraded at once from one command, each by its
// own worker with its own run log, their lines prefixed with their targets (or as JSON
// events), a live view on the terminal, a record per board and a summary at the end.
// A run of one board with --json goes through it too.

#include <functional>
#include <string>
#include <vector>

#include "cli/board_run.h"
#include "cli/upgrade_target.h"

namespace qxv::cli {

struct StationOptions {
    bool json = false;          // NDJSON events on standard output instead of the lines
    bool several = true;        // more than one board: tagged log names, prefixes, summary
    int jobs = 0;               // boards at once; 0: every serial board and tcpJobs TCP boards
    int tcpJobs = 8;            // TCP boards at once when jobs is 0
    std::string reportPath;     // append a record per board here; empty: no record
    std::string packageSha256;  // for the record
    std::string toolVersion;
    bool quiet = false;  // -q: no engine lines, only the tool's messages and the summary
    std::string logDir;  // where the run logs go; empty: the current directory
};

// Runs every target's board and returns the command's exit code: 0 when every board
// succeeded, 1 otherwise (also when a record could not be written); a run of one board
// keeps that board's own code. stopRaised is asked about ten times a second; once it
// says yes, every running board is stopped through its failure ending and boards that
// have not started are not started.
int RunStation(const UpgradeJob& job, const std::vector<UpgradeTarget>& targets,
               const StationOptions& options, const std::function<bool()>& stopRaised);

}  // namespace qxv::cli
