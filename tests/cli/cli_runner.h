#pragma once
// Runs the built command line tool as a separate process.

#include <string>

namespace qxv::test {

struct CliResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs "qx-vantorix-cli ARGS" through the shell (arguments are not quoted here), in
// workDir when one is given.
CliResult RunCli(const std::string& args, const std::string& workDir = "");

}  // namespace qxv::test
