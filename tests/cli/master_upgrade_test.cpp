// qx-vantorix-cli upgrade against a simulated master board: the whole run as the
// program does it, from the run log's first line to its last and the exit code.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_child.h"
#include "engines/master_rig.h"
#include "package/package_builder.h"
#include "sim/master_board.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::TempDir;
using Texts = std::vector<std::string>;

// One of the built programs as a child process in dir; Wait hands over standard error.
class ChildProcess : public test::CliChild {
  public:
    using CliChild::CliChild;
    // Hides the base class's Wait(). The text is copied only after that call has joined the thread
    // that collects it.
    int Wait(std::string* err) {
        const int code = CliChild::Wait();
        *err = Err();
        return code;
    }
};

// A board whose load answers wait for the tool to report each transfer on its output.
struct GatedBoard {
    // Guards transfers and released, which the test's thread changes while the board's callback
    // waits on them.
    std::mutex mutex;
    std::condition_variable seen;
    int transfers = 0;
    bool released = false;
    // Declared last, so that the mutex, the condition variable and the counters exist before the
    // board gets a callback that uses them, and outlive it on destruction.
    MasterBoard board;

    explicit GatedBoard(MasterBoardOptions options) : board(Prepare(options, this)) {}
    ~GatedBoard() {
        // Released before the stop, so that a callback still waiting for a transfer nobody will
        // report can return.
        Release();
        board.Stop();
    }
    static MasterBoardOptions Prepare(MasterBoardOptions o, GatedBoard* self) {
        o.startRepeatMs = 20;
        o.flashMs = 0;
        // Holds the answer for a module until that many transfers have been seen. For module 2 it
        // waits until See has counted two success lines; for module 0 it passes at once. After
        // Release it no longer waits.
        o.beforeLoadAnswer = [self](int module) {
            std::unique_lock<std::mutex> lock(self->mutex);
            self->seen.wait(lock, [&] { return self->transfers >= module || self->released; });
        };
        return o;
    }
    void See(const std::string& line) {
        // The line starts with a time stamp, so only its tail is compared. The text is 18 bytes in
        // UTF-8: four Chinese characters of 3 bytes, "Image" with 5 and the exclamation mark with
        // 1.
        if (line.size() >= 18 && line.compare(line.size() - 18, 18, "下载Image成功!") == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            ++transfers;
        }
        seen.notify_all();
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        seen.notify_all();
    }
};

// The texts of the only run log in dir.
Texts RunLogIn(const TempDir& dir) {
    // Stays empty when the folder holds no run log, which the refusal cases use to tell that none
    // was written.
    Texts out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("QX_Vantorix_Log", 0) == 0) {
            EXPECT_TRUE(out.empty()) << "more than one run log";
            for (const std::string& line : test::ReadRunLog(entry.path().string()).lines) {
                out.push_back(test::WithoutStamp(line));
            }
        }
    }
    return out;
}

bool Contains(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

struct SuccessCase {
    const char* name;
    Texts extraArgs;
    const char* baudLine;  // the configuration block's rate line
    // Whether the first line shown is the notice of a rate chosen by the user; otherwise it is the
    // line about the opened port.
    bool announcesRate;
};

class UpgradeCommand : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(UpgradeCommand, UpgradesTheBoardAndLogsTheWholeRun) {
    const SuccessCase& c = GetParam();
    test::MasterRig rig;  // its package only
    rig.WritePackage();
    GatedBoard gated({});
    ASSERT_TRUE(gated.board.Start());
    const std::string device = gated.board.DevicePath();

    Texts args = {"upgrade", rig.settings.packagePath, "--port", device};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    ChildProcess cli(rig.dir.path().string(), args);
    Texts shown;
    // Each line must reach See as it comes: the board holds back its load answers until the
    // matching success line was read here, so collecting the output only at the end would stall
    // the run.
    for (std::string line; cli.ReadLine(&line);) {
        gated.See(line);
        shown.push_back(test::WithoutStamp(line));
        // Removing the stamp must change the line; if it does not, the line had none.
        EXPECT_NE(shown.back(), line) << "no time stamp: " << line;
    }
    std::string err;
    ASSERT_EQ(cli.Wait(&err), 0) << err;

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(),
              c.announcesRate ? "使用用户指定的波特率!" : "打开串口:" + device + "成功!");
    EXPECT_EQ(shown.back(), "升级成功完成!");
    EXPECT_EQ(gated.board.Record().modules.size(), rig.modules.size());

    const Texts log = RunLogIn(rig.dir);
    ASSERT_GE(log.size(), shown.size() + 4);
    EXPECT_EQ(log.front(), "QX_Vantorix 开始运行!");
    EXPECT_EQ(log.back(), "QX_Vantorix 运行结束!");
    EXPECT_TRUE(Contains(log, "升级包文件内容检查通过!"));
    // Contains compares whole entries, and this one has a line feed within it, so the block's
    // heading and the product line are a single entry.
    EXPECT_TRUE(Contains(log, "配置信息开始\n产线名称:\tKA905 "));
    EXPECT_TRUE(Contains(log, "本地串口:\t" + device));
    EXPECT_TRUE(Contains(log, c.baudLine));
    EXPECT_TRUE(Contains(log, "配置信息结束\n"));
    // The engine's lines close the log, in the order they were shown.
    EXPECT_EQ(Texts(log.end() - static_cast<long>(shown.size()) - 1, log.end() - 1), shown);
}

const SuccessCase kSuccesses[] = {
    {"PackageRate", {}, "波特率:       \tdefault", false},
    {"OperatorRate", {"--baud", "115200"}, "波特率:       \t115200", true},
};

INSTANTIATE_TEST_SUITE_P(Table, UpgradeCommand, ::testing::ValuesIn(kSuccesses),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    Texts args;  // PACKAGE stands for a good package, BAD for a corrupt one
    int exitCode;
    const char* stderrHas;
    bool logs;  // whether a run log is written
};

// Wrong options are refused with 2 before a run log is begun, so their port "X" need not exist. A
// bad or missing package also gives 2 but leaves a log. Exit code 1 is for a run that got past
// both and then failed, here at opening the port.
const RefusalCase kRefusals[] = {
    {"NoLink", {"upgrade", "PACKAGE"}, 2, "", false},
    {"BothLinks", {"upgrade", "PACKAGE", "--port", "/dev/null", "--tcp", "h"}, 2, "", false},
    {"RateNotInTheList",
     {"upgrade", "PACKAGE", "--port", "X", "--baud", "12345"},
     2,
     "12345",
     false},
    {"DownloadRateNotInTheList",
     {"upgrade", "PACKAGE", "--port", "X", "--download-baud", "38400"},
     2,
     "38400",
     false},
    {"TcpPortOutOfRange", {"upgrade", "PACKAGE", "--tcp", "host:99999"}, 2, "--tcp", false},
    {"CorruptPackage", {"upgrade", "BAD", "--port", "X"}, 2, "升级包文件内容错误!", true},
    {"MissingPackage", {"upgrade", "MISSING", "--port", "X"}, 2, "cannot open package", true},
    {"PortThatDoesNotOpen", {"upgrade", "PACKAGE", "--port", "/nonexistent/ttyQX"}, 1, "", true},
};

class UpgradeCommandRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UpgradeCommandRefusal, ExitsWithItsCode) {
    const RefusalCase& c = GetParam();
    test::MasterRig rig;
    rig.WritePackage();
    std::vector<uint8_t> bad = rig.package;
    // One flipped byte at the very end is enough to make the package corrupt while its length
    // stays right.
    bad.back() ^= 0xFF;
    test::WriteFile(rig.dir.File("bad.bin"), bad);
    Texts args;
    for (const std::string& a : c.args) {
        args.push_back(a == "PACKAGE"   ? rig.settings.packagePath
                       : a == "BAD"     ? rig.dir.File("bad.bin")
                       : a == "MISSING" ? rig.dir.File("missing.bin")
                                        : a);
    }
    ChildProcess cli(rig.dir.path().string(), args);
    for (std::string line; cli.ReadLine(&line);) {
    }
    std::string err;
    EXPECT_EQ(cli.Wait(&err), c.exitCode);
    EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
    const Texts log = RunLogIn(rig.dir);
    EXPECT_EQ(!log.empty(), c.logs);
    if (c.logs) {
        EXPECT_EQ(log.front(), "QX_Vantorix 开始运行!");
        EXPECT_EQ(log.back(), "QX_Vantorix 运行结束!");
        // The failure line goes with exit code 1 only. A package refused with 2 leaves a log that
        // opens and closes as usual but does not hold that line.
        EXPECT_EQ(Contains(log, "升级失败!"), c.exitCode == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UpgradeCommandRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop signal ends the run through its failure ending, with the status a shell
// expects of a process that the signal ended.
TEST(UpgradeCommand, InterruptStopsTheRunThroughTheFailureEnding) {
    // The codes are 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143.
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        test::MasterRig rig;
        rig.WritePackage();
        MasterBoardOptions options;
        // Without a boot prompt from the board the run stays in its wait for the reset, which is
        // where the signal has to find it.
        options.bootPrompt = false;
        GatedBoard gated(options);
        ASSERT_TRUE(gated.board.Start());

        ChildProcess cli(rig.dir.path().string(),
                         {"upgrade", rig.settings.packagePath, "--port", gated.board.DevicePath()});
        Texts shown;
        for (std::string line; cli.ReadLine(&line);) {
            shown.push_back(test::WithoutStamp(line));
            // This line shows that the wait has begun. A signal sent on a timer could arrive
            // before it and end the run at another step.
            if (shown.back() == "请复位接收机......") {
                cli.Signal(c.signal);
            }
        }
        std::string err;
        EXPECT_EQ(cli.Wait(&err), c.exitCode) << err;
        EXPECT_NE(err.find("stopped on request at step 'boot-prompt'"), std::string::npos) << err;
        // The wait for the reset is said in English too, as it begins.
        EXPECT_NE(err.find("qx-vantorix-cli: reset the receiver now"), std::string::npos) << err;
        // Both texts were found above, so this compares real positions: the request to reset comes
        // before the report of the stop.
        EXPECT_LT(err.find("reset the receiver now"), err.find("stopped on request")) << err;
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.back(), "升级失败!");
        const Texts log = RunLogIn(rig.dir);
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(Texts(log.end() - 3, log.end()),
                  (Texts{"请复位接收机......", "升级失败!", "QX_Vantorix 运行结束!"}));
    }
}

// A device that goes away mid-transfer: the engine's lines stay as they are, and the
// tool says in words what happened.
TEST(UpgradeCommand, DeviceVanishingMidTransferIsExplained) {
    test::MasterRig rig;
    rig.WritePackage();
    MasterBoardOptions options;
    // The device goes away at block 3 of module 1, so the transfer is already under way and the
    // port was opened without trouble.
    options.vanishModule = 1;
    options.vanishBlock = 3;
    GatedBoard gated(options);
    ASSERT_TRUE(gated.board.Start());

    ChildProcess cli(rig.dir.path().string(),
                     {"upgrade", rig.settings.packagePath, "--port", gated.board.DevicePath()});
    Texts shown;
    for (std::string line; cli.ReadLine(&line);) {
        gated.See(line);
        shown.push_back(test::WithoutStamp(line));
    }
    std::string err;
    EXPECT_EQ(cli.Wait(&err), 1) << err;
    ASSERT_GE(shown.size(), 2u);
    // The exception is the last line but one, just before the failure line.
    EXPECT_NE(shown[shown.size() - 2].find("Exception <"), std::string::npos);
    EXPECT_EQ(shown.back(), "升级失败!");
    EXPECT_NE(err.find("disappeared during the upgrade"), std::string::npos) << err;
}

// Overwrites the file's bytes where they are (same file, same length), as a hostile
// neighbour would while a run goes on.
void RewriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Opened without O_TRUNC and written from offset 0, so the file is never shorter on the way,
    // and a process that already has it open meets the new bytes through its own descriptor.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(UpgradeCommand, PackageRewrittenDuringTheRunReachesTheBoardAsValidated) {
    test::MasterRig rig;
    rig.WritePackage();
    // The same length, modules of other sizes and other bytes.
    std::vector<ModuleSpec> other = rig.modules;
    // What the first module loses the second gains, 1000 bytes, so the package keeps its length
    // while the border between the two modules moves. Sizes taken from one version and data from
    // the other would not fit together.
    other[0].data = test::Pattern(rig.modules[0].data.size() - 1000, 7);
    other[1].data = test::Pattern(rig.modules[1].data.size() + 1000, 8);
    const std::vector<uint8_t> swapped =
        BuildMasterPackage(rig.product.productName, 0, rig.daemon, other);
    ASSERT_EQ(swapped.size(), rig.package.size());
    const std::string path = rig.settings.packagePath;
    MasterBoardOptions options;
    // While the daemon program goes out, before any module is read.
    options.onBlock = [&path, &swapped](int module, int block) {
        // Block 1 of module 0 comes once in the daemon's transfer, so the tool has already
        // accepted the package when its bytes change.
        if (module == 0 && block == 1) {
            RewriteInPlace(path, swapped);
        }
    };
    // The callback holds references to path and swapped; both are declared before the board and so
    // outlive it.
    GatedBoard gated(options);
    ASSERT_TRUE(gated.board.Start());

    ChildProcess cli(rig.dir.path().string(),
                     {"upgrade", path, "--port", gated.board.DevicePath()});
    Texts shown;
    for (std::string line; cli.ReadLine(&line);) {
        gated.See(line);
        shown.push_back(test::WithoutStamp(line));
    }
    std::string err;
    ASSERT_EQ(cli.Wait(&err), 0) << err;
    // Without this check the test would also pass if the rewrite had never taken place.
    EXPECT_EQ(test::ReadFile(path), swapped);  // the file was changed under the run
    const MasterBoardRecord record = gated.board.Record();
    // XMODEM sends whole blocks, so the expected bytes are filled up in the same way before they
    // are compared. The sizes below are those of the modules without filling.
    EXPECT_EQ(record.daemon, test::XmodemFilled(rig.daemon));
    ASSERT_EQ(record.modules.size(), rig.modules.size());
    for (size_t i = 0; i < rig.modules.size(); ++i) {
        EXPECT_EQ(record.modules[i].size, static_cast<int32_t>(rig.modules[i].data.size()));
        EXPECT_EQ(record.modules[i].data, test::XmodemFilled(rig.modules[i].data)) << i;
    }
}

TEST(SimMasterCommand, LinksItsDeviceAndRunsUntilTerminated) {
    TempDir dir;
    const std::string link = dir.File("ttyMaster");
    ChildProcess sim(dir.path().string(), {"master", "--link", link, "--name", "RD"}, QXV_SIM_PATH);
    std::string first;
    // Waiting for the first line is what makes the next step work: the link is read right after
    // it, with no retry.
    ASSERT_TRUE(sim.ReadLine(&first));
    const std::string device = std::filesystem::read_symlink(link).string();
    EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    EXPECT_NE(first.find(device), std::string::npos) << first;

    // The board greets whoever opens the line with its prompt.
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    std::string got;
    char buffer[64];
    // A read may return only part of the prompt, so the pieces are gathered until the text is
    // complete.
    while (got.find("10C") == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    close(fd);

    sim.Signal(SIGTERM);
    std::string err;
    // For the simulator SIGTERM is the normal way to end, so it exits with 0, where a stopped
    // upgrade gives 143.
    EXPECT_EQ(sim.Wait(&err), 0) << err;
    // symlink_status looks at the link itself. A plain exists(link) would follow it, and a link
    // left behind to a vanished device would pass as removed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace qxv
