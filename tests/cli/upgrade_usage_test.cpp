// qx-vantorix-cli upgrade refuses, before anything runs, what the chosen link cannot do.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "package/package_builder.h"
#include "package/package_format.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::RunCli;
using test::TempDir;

// A listening loopback socket that nobody accepts on: a connection attempt stays in
// its queue, so after the tool has ended, a readable socket means it connected.
class Listener {
  public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~Listener() { close(fd_); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    bool SawConnection() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

std::vector<std::string> LogFiles(const TempDir& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("QX_Vantorix_Log", 0) == 0) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

TEST(UpgradeUsage, OptionsThatDoNotFitTheLinkAreRefusedBeforeAnythingRuns) {
    TempDir dir;
    test::WriteFile(dir.File("s.pkg"), BuildSlavePackage("TERNA:N20", 0, {1, 2, 3}));
    Listener receiver;
    ASSERT_NE(receiver.Address(), "127.0.0.1:0");
    const std::string tcp = " --tcp " + receiver.Address();
    const std::string longPort = "/dev/" + std::string(507, 'p');  // 512 bytes
    std::filesystem::create_symlink("/dev/null", dir.File("alias-of-null"));
    const std::string port = receiver.Address().substr(receiver.Address().find(':'));
    std::filesystem::create_directory(dir.File("folder.csv"));
    std::filesystem::create_symlink(dir.File("gone.csv"), dir.File("dangling.csv"));
    test::WriteFile(dir.File("real.csv"), {});
    std::filesystem::create_symlink(dir.File("real.csv"), dir.File("link.csv"));
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"s.pkg --tcp \"\"", "--tcp wants HOST or HOST:PORT, not ''"},
        {"s.pkg --port /dev/null --reboot", "--reboot applies to a TCP upgrade (--tcp)"},
        {"s.pkg" + tcp + " --baud 9600", "--baud applies to a serial upgrade (--port)"},
        {"s.pkg" + tcp + " --download-baud 230400", "--download-baud applies to a serial upgrade"},
        {"s.pkg" + tcp + " --auto-restart", "--auto-restart applies to a serial upgrade"},
        {"s.pkg --port " + longPort, "--port is 512 bytes long; a port name has at most 511"},
        // Serial and TCP targets may be mixed now; one board named twice is refused.
        {"s.pkg" + tcp + tcp, "the same board is named twice"},
        {"s.pkg --port /dev/null --port /dev/null", "the same board is named twice"},
        {"s.pkg --port /dev/null --port ./alias-of-null", "the same board is named twice"},
        // One receiver under other names.
        {"s.pkg --tcp localhost" + port + tcp, "the same board is named twice"},
        {"s.pkg --tcp 127.1" + port + tcp, "the same board is named twice"},
        {"s.pkg --tcp 2130706433" + port + tcp, "the same board is named twice"},
        // White space and control characters make no host name (the resolver would read
        // a dotted address up to them: one receiver under many names).
        {"s.pkg --tcp '127.0.0.1\t" + port + "'" + tcp,
         "--tcp '127.0.0.1\\x09" + port + "': a host name holds no white space"},
        {"s.pkg --tcp '127.0.0.1 " + port + "'" + tcp, "a host name holds no white space"},
        {"s.pkg --tcp '127.0.0.1\r" + port + "'", "'127.0.0.1\\x0d" + port + "': a host name"},
        {"s.pkg --tcp '127.0.0.1\v" + port + "'", "a host name holds no white space"},
        {"s.pkg --tcp '127.0.0.1\n'", "--tcp '127.0.0.1\\x0a': a host name holds no white"},
        {"s.pkg --tcp '\x1b[2J127.0.0.1'", "--tcp '\\x1b[2J127.0.0.1': a host name"},
        {"s.pkg --tcp '127.0.0.1\u3000'", "a host name holds no white space"},
        {"s.pkg --tcp '127.0.0.1" + port + " '", "--tcp wants HOST or HOST:PORT"},
        // A record that could not be written is refused before any board runs.
        {"s.pkg" + tcp + " --report \"\"", "--report wants a file ending in .csv or .jsonl"},
        {"s.pkg" + tcp + " --report folder.csv", "--report 'folder.csv' is a directory"},
        {"s.pkg" + tcp + " --report dangling.csv", "--report 'dangling.csv' is a symbolic link"},
        {"s.pkg" + tcp + " --report link.csv", "--report 'link.csv' is a symbolic link"},
        {"s.pkg" + tcp + " --report no/such/folder/r.csv",
         "--report 'no/such/folder/r.csv' is in a folder that does not exist"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli("upgrade " + c.args, dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output.find("=>"), std::string::npos) << "a run started: " << r.output;
    }
    EXPECT_TRUE(LogFiles(dir).empty());
    EXPECT_FALSE(receiver.SawConnection());

    // A name of 511 bytes is the driver's to judge: it runs and fails on the device.
    const auto r =
        RunCli("upgrade s.pkg --port /dev/" + std::string(506, 'p'), dir.path().string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
}

TEST(ToolVersion, BothFlagsPrintTheVersion) {
    for (const char* flag : {"--version", "-V"}) {
        const auto r = RunCli(flag);
        EXPECT_EQ(r.exitCode, 0) << flag;
        EXPECT_TRUE(
            std::regex_match(r.output, std::regex("qx-vantorix-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
            << flag << ": " << r.output;
    }
}

TEST(UpgradeUsage, TcpForAMasterFamilyPackageIsRefusedAsTheWizardDoes) {
    const struct {
        std::string product;
        std::string shown;
    } cases[] = {
        {"KA731", "KA731 不支持TCP连接方式, 请重新选择 !"},
        {"KA905:\x1b[2J", "KA905:\\x1b[2J 不支持TCP连接方式, 请重新选择 !"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto package = BuildMasterPackage("KA731", 0, {1, 2}, {{"app", 0, {3, 4}}});
        std::copy(c.product.begin(), c.product.end(), package.begin() + 4);
        SealPackage(package);
        test::WriteFile(dir.File("m.pkg"), package);
        Listener receiver;
        const auto r = RunCli("upgrade m.pkg --tcp " + receiver.Address(), dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("qx-vantorix-cli upgrade: " + c.shown), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("打开串口"), std::string::npos) << r.output;
        EXPECT_FALSE(receiver.SawConnection());
        // The run log tells why the run ended there.
        const auto logs = LogFiles(dir);
        ASSERT_EQ(logs.size(), 1u);
        const auto lines = test::ReadRunLog(logs[0]).lines;
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(test::WithoutStamp(lines[lines.size() - 2]),
                  c.product + " 不支持TCP连接方式, 请重新选择 !");
    }
}

}  // namespace
}  // namespace qxv
