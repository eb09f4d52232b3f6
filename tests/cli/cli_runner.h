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

// The same after the shell commands of setup (such as "ulimit -f 0"), in the same shell.
CliResult RunCliAfter(const std::string& setup, const std::string& args,
                      const std::string& workDir);

// The same as the user nobody with no supplementary groups (the caller must be root and
// setpriv must exist). It runs a copy of the tool from a folder of its own that anyone
// may read, and with no trusted-keys folder, so that where the build folder lies (a
// clone in a private home, say) does not matter; workDir must be open to nobody.
CliResult RunCliAsNobody(const std::string& args, const std::string& workDir);

}  // namespace qxv::test
