#include "cli/cli_runner.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace qxv::test {

CliResult RunCli(const std::string& args, const std::string& workDir) {
    std::string command = std::string(QXV_CLI_PATH) + " " + args + " 2>&1";
    if (!workDir.empty()) {
        command = "cd '" + workDir + "' && " + command;
    }
    CliResult r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) {
        r.output.append(buf.data(), n);
    }
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace qxv::test
