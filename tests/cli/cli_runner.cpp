/*
 * Runs the command line tool through popen and a shell and returns its output and exit code. The
 * public functions only build a command string; RunShell reads to end of file before pclose
 * collects the status. The work folder goes between single quotes, so its path must hold none,
 * while the arguments are left for the shell to split.
 */
#include "cli/cli_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "package/package_trust.h"

namespace qxv::test {

namespace {

CliResult RunShell(const std::string& command) {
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
    // A shell that a signal ended has no exit status, so it gives -1, the same value as a failed
    // popen.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A copy of the tool in a folder of the system's temporary one, open to everyone; made
// once per test program and removed at its end.
class PublicTool {
  public:
    PublicTool() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qxv-tool-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::copy_file(QXV_CLI_PATH, folder_ / "qx-vantorix-cli", ec);
        // mkdtemp makes the folder for its owner alone, so it is widened before another user can
        // run the copy.
        fs::permissions(folder_,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
    }
    ~PublicTool() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string Tool() const { return (folder_ / "qx-vantorix-cli").string(); }
    // Only a path: nothing here creates this folder.
    std::string NoKeys() const { return (folder_ / "no-trusted-keys").string(); }

  private:
    std::filesystem::path folder_;
};

}  // namespace

CliResult RunCli(const std::string& args, const std::string& workDir) {
    std::string command = std::string(QXV_CLI_PATH) + " " + args + " 2>&1";
    if (!workDir.empty()) {
        command = "cd '" + workDir + "' && " + command;
    }
    return RunShell(command);
}

CliResult RunCliAfter(const std::string& setup, const std::string& args,
                      const std::string& workDir) {
    // When setup fails, && skips the tool and the exit code is that of setup.
    return RunShell("cd '" + workDir + "' && " + setup + " && " + QXV_CLI_PATH + " " + args +
                    " 2>&1");
}

CliResult RunCliAsNobody(const std::string& args, const std::string& workDir) {
    static const PublicTool tool;
    return RunShell("cd '" + workDir + "' && " + kTrustedKeysDirVariable + "='" + tool.NoKeys() +
                    "' setpriv --reuid=65534 --regid=65534 --clear-groups " + tool.Tool() + " " +
                    args + " 2>&1");
}

}  // namespace qxv::test
