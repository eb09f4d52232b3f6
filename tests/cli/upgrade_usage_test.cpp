// qx-vantorix-cli upgrade refuses, before anything runs, what the chosen link cannot do.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
        {"s.pkg --port /dev/null" + tcp + " --continuous",
         "--continuous takes serial ports (--port) only: the next board behind a receiver's"},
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

// A small master-family package, m.pkg in dir.
void WriteMasterPackage(const TempDir& dir) {
    test::WriteFile(dir.File("m.pkg"),
                    BuildMasterPackage("KA731", 0, {1, 2}, {{"app", 0, {3, 4}}}));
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

// The handshake holds a model of 23 bytes: a longer one is refused before anything
// connects, with one receiver or several, saying why.
TEST(UpgradeUsage, TcpRefusesAModelTheHandshakeCannotHold) {
    const std::string model(24, 'M');
    const std::string shown = "产品型号 " + model + " 长 24 字节, TCP 握手记录最多容纳 23 字节";
    TempDir dir;
    test::WriteFile(dir.File("s.pkg"), BuildSlavePackage("TERNA:" + model, 0, {1, 2, 3}));
    Listener first;
    Listener second;
    for (const std::string& targets :
         {"--tcp " + first.Address(), "--tcp " + first.Address() + " --tcp " + second.Address()}) {
        const auto r = RunCli("upgrade s.pkg " + targets, dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("qx-vantorix-cli upgrade: " + shown), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("handshake"), std::string::npos) << r.output;
        EXPECT_FALSE(first.SawConnection());
        EXPECT_FALSE(second.SawConnection());
    }
    const auto logs = LogFiles(dir);
    ASSERT_EQ(logs.size(), 1u);  // the board run on its own; several are refused before
    const auto lines = test::ReadRunLog(logs[0]).lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(test::WithoutStamp(lines[lines.size() - 2]).rfind(shown, 0), 0u);
    // In English when asked for.
    const auto english =
        RunCli("--lang en upgrade s.pkg --tcp " + first.Address(), dir.path().string());
    EXPECT_NE(english.output.find("The model " + model +
                                  " is 24 bytes long; the TCP handshake holds at most 23"),
              std::string::npos)
        << english.output;
}

// A package longer than 32 bits can say (2^32 + 47 bytes, its FW_Size 0xFFFFFFFF) is
// refused before anything connects; the sparse file is never read past its header.
TEST(UpgradeUsage, APackageLongerThanThirtyTwoBitsIsRefused) {
    TempDir dir;
    std::vector<uint8_t> huge = BuildSlavePackage("KC6E9", 0, {});
    WriteLe32(huge.data() + 36, 0xFFFFFFFFu);
    test::WriteFile(dir.File("huge.pkg"), huge);
    std::filesystem::resize_file(dir.File("huge.pkg"), (uint64_t{1} << 32) + 47);
    Listener receiver;
    for (const std::string& command :
         {std::string("check huge.pkg"), "upgrade huge.pkg --tcp " + receiver.Address()}) {
        const auto r = RunCli(command, dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("升级包过大: 4294967343 字节, 升级包最多 4294967295 字节"),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(receiver.SawConnection());
    }
}

// A run log that cannot be created refuses the run before any board runs, and leaves
// no empty file behind: a folder the user may not write to, a disk too full for the
// log's first bytes (a file size limit of 0 here).
TEST(UpgradeUsage, ARunLogThatCannotBeCreatedRefusesTheRun) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    WriteMasterPackage(dir);
    std::filesystem::permissions(dir.File("m.pkg"), std::filesystem::perms::all);
    std::filesystem::create_directory(dir.File("logs"));  // root's, mode 0755
    const std::string run = "upgrade m.pkg --port /dev/qxv-no-such-device";
    const std::string refused = "qx-vantorix-cli upgrade: cannot create the run log ";

    const auto full = test::RunCliAfter("ulimit -f 0 && trap '' XFSZ", run, dir.path().string());
    EXPECT_EQ(full.exitCode, 2) << full.output;
    EXPECT_NE(full.output.find(refused + "QX_Vantorix_Log"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find(std::strerror(EFBIG)), std::string::npos) << full.output;
    EXPECT_EQ(full.output.find("打开串口"), std::string::npos) << full.output;  // nothing ran
    EXPECT_TRUE(LogFiles(dir).empty());

    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0) {
        for (const std::string& targets :
             {std::string(" --port /dev/qxv-no-such-device-2"), std::string()}) {
            const auto r =
                test::RunCliAsNobody(run + targets + " --log-dir logs", dir.path().string());
            EXPECT_EQ(r.exitCode, 2) << r.output;
            EXPECT_NE(r.output.find(refused + "logs/QX_Vantorix_Log"), std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("打开串口"), std::string::npos) << r.output;
        }
    }
}

TEST(UpgradeUsage, ALogDirThatCannotBeUsedIsNamedForWhatItIs) {
    TempDir dir;
    WriteMasterPackage(dir);
    const struct {
        std::string logDir;
        std::string says;
    } cases[] = {
        {"m.pkg", "is not a directory"},
        {"missing", "does not exist"},
        {std::string(5000, 'd'), "cannot be used: File name too long"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli("upgrade m.pkg --port /dev/qxv-no-such-device --log-dir " + c.logDir,
                              dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("' " + c.says + "\n"), std::string::npos) << r.output;
    }
}

// A board whose link has a long name still gets its run log: the tag in the log's name
// is shortened, each board's kept apart from the other's.
TEST(UpgradeUsage, BoardsWithLongLinkNamesEachHaveTheirRunLog) {
    TempDir dir;
    WriteMasterPackage(dir);
    const std::string link(240, 'p');
    std::filesystem::create_symlink("/dev/null", dir.File(link + "1"));
    std::filesystem::create_symlink("/dev/zero", dir.File(link + "2"));
    const auto r =
        RunCli("upgrade m.pkg --port " + link + "1 --port " + link + "2", dir.path().string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.output.find("cannot create the run log"), std::string::npos) << r.output;
    const auto logs = LogFiles(dir);
    ASSERT_EQ(logs.size(), 2u) << r.output;
    for (const std::string& log : logs) {
        EXPECT_LE(std::filesystem::path(log).filename().string().size(), 255u);
        const auto lines = test::ReadRunLog(log).lines;
        ASSERT_GE(lines.size(), 2u) << log;
        EXPECT_EQ(test::WithoutStamp(lines.front()), "QX_Vantorix 开始运行!");
        EXPECT_EQ(test::WithoutStamp(lines.back()), "QX_Vantorix 运行结束!");
    }
}

// A package's Comm_Baud that the tool does not offer is used as it stands, and upgrade
// says so as check does; not when --baud replaces it, nor over TCP, where it is unused.
TEST(UpgradeUsage, AnOddCommBaudIsWarnedAboutWhereItIsUsed) {
    TempDir dir;
    test::WriteFile(dir.File("m.pkg"),
                    BuildMasterPackage("KA731", 7, {1, 2}, {{"app", 0, {3, 4}}}));
    test::WriteFile(dir.File("s.pkg"), BuildSlavePackage("KC6E9", 0x80000000u, {1, 2, 3}));
    const std::string warning = "warning: Comm_Baud ";
    const struct {
        std::string args;
        std::string warns;  // empty: no warning
    } cases[] = {
        {"m.pkg --port /dev/qxv-no-such-device", "Comm_Baud 7 is neither 0"},
        {"s.pkg --port /dev/qxv-no-such-device --port /dev/qxv-no-such-device-2",
         "Comm_Baud 2147483648 is neither 0"},
        {"m.pkg --port /dev/qxv-no-such-device --baud 38400", ""},
        {"s.pkg --tcp " + Listener().Address(), ""},
    };
    for (const auto& c : cases) {
        const auto r = RunCli("upgrade " + c.args, dir.path().string());
        EXPECT_EQ(r.output.find(warning) != std::string::npos, !c.warns.empty()) << r.output;
        if (!c.warns.empty()) {
            EXPECT_NE(r.output.find(c.warns), std::string::npos) << r.output;
        }
    }
}

// What is shown follows the chosen language to its last column, the records keep the
// Chinese texts, and what was typed comes back with its control bytes escaped.
TEST(UpgradeUsage, ShownTextsFollowTheLanguageAndTypedBytesComeBackEscaped) {
    TempDir dir;
    WriteMasterPackage(dir);
    const std::string two = "m.pkg --port /dev/qxv-no-such-device --port /dev/qxv-no-such-2";

    const auto english =
        RunCli("--lang en upgrade " + two + " --report r.csv", dir.path().string());
    EXPECT_EQ(english.exitCode, 1) << english.output;
    // The summary's "ended by" column included.
    EXPECT_NE(english.output.find("0  Cannot open serial port /dev/qxv-no-such-2; choose another "
                                  "port!\n"),
              std::string::npos)
        << english.output;
    EXPECT_EQ(english.output.find("打开串口"), std::string::npos) << english.output;
    const std::vector<uint8_t> record = test::ReadFile(dir.File("r.csv"));
    EXPECT_NE(std::string(record.begin(), record.end()).find("打开串口:/dev/qxv-no-such-2失败"),
              std::string::npos);

    const auto chinese = RunCli("--lang zh check m.pkg --trust missing.pub", dir.path().string());
    EXPECT_EQ(chinese.exitCode, 2) << chinese.output;
    EXPECT_NE(chinese.output.find("qx-vantorix-cli: 升级包被拒绝: trusted key file missing.pub"),
              std::string::npos)
        << chinese.output;
    EXPECT_NE(RunCli("check m.pkg --trust missing.pub", dir.path().string())
                  .output.find("qx-vantorix-cli: package refused: trusted key file"),
              std::string::npos);

    for (const std::string& typed : {std::string("upgrade m.pkg --port x --baud '\x1b[31m'"),
                                     std::string("check m.pkg '--\x1b]2;x\x07'")}) {
        const auto r = RunCli(typed, dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("\\x1b"), std::string::npos) << r.output;
    }
}

// A CSV file whose first row is not this tool's header is refused before any board runs:
// its records would not line up with the columns; the file is left as it was.
TEST(UpgradeUsage, ACsvRecordWithAnotherHeaderIsRefused) {
    TempDir dir;
    WriteMasterPackage(dir);
    const std::string other = "serial,result\nA1,ok\n";
    test::WriteFile(dir.File("other.csv"), std::vector<uint8_t>(other.begin(), other.end()));
    const auto r = RunCli("upgrade m.pkg --port /dev/qxv-no-such-device --report other.csv",
                          dir.path().string());
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("--report 'other.csv' has another header row"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("打开串口"), std::string::npos) << r.output;
    const std::vector<uint8_t> after = test::ReadFile(dir.File("other.csv"));
    EXPECT_EQ(std::string(after.begin(), after.end()), other);
    // A file this tool wrote takes the next record, whatever its line ends.
    const auto first = RunCli("upgrade m.pkg --port /dev/qxv-no-such-device --report own.csv",
                              dir.path().string());
    EXPECT_EQ(first.exitCode, 1) << first.output;
    const auto second = RunCli("upgrade m.pkg --port /dev/qxv-no-such-device --report own.csv",
                               dir.path().string());
    EXPECT_EQ(second.exitCode, 1) << second.output;
}

}  // namespace
}  // namespace qxv
