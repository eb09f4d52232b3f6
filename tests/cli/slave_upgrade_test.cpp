// qx-vantorix-cli upgrade with slave-family packages, end to end: the built tool against
// the simulated board on a pseudo-terminal and the upgrade service on a loopback port.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "package/package_builder.h"
#include "sim/slave_board.h"
#include "sim/tcp_upgrade_service.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::TempDir;
using test::WriteFile;

// The tool running in dir, its standard output and error collected.
class CliProcess {
  public:
    // When pipe() fails, pid_ stays -1 and no reader starts, so Wait returns -1 at once and Output
    // stays empty.
    CliProcess(const std::string& dir, std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        // Done before the fork, so the child finds the tool's path as argv[0], which execv also
        // takes as the file to run.
        args.insert(args.begin(), QXV_CLI_PATH);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            // _exit leaves the forked copy of the test without running its exit handlers or
            // flushing its inherited buffers a second time. A failed chdir or execv thus shows up
            // as exit code 127 from Wait.
            if (chdir(dir.c_str()) != 0) {
                _exit(127);
            }
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            // execv needs a null pointer as the end mark. The pointers before it lead into the
            // strings of args, which is not changed again before the call.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent has to drop its write end: while it stays open, read never reports end of
        // file and the join in Wait would hang.
        close(fds[1]);
        // Draining the pipe while the tool runs keeps it from blocking on a full pipe, which would
        // leave waitpid waiting forever. The descriptor is captured by value because fds ends with
        // the constructor.
        reader_ = std::thread([this, fd = fds[0]] {
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                output_.append(buffer, static_cast<size_t>(n));
            }
            close(fd);
        });
    }
    // Covers a test that leaves early through an ASSERT: the child is still reaped, and reader_ is
    // joined, since destroying a joinable std::thread ends the program.
    ~CliProcess() { Wait(); }

    // For use before Wait, which sets pid_ back to -1.
    void Signal(int signal) { kill(pid_, signal); }
    // The exit code (-1 when it did not exit normally).
    int Wait() {
        // Reaps once only. A second call, such as the destructor's, skips this block and returns
        // the kept code_.
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
        // The reader ends at end of file, and the join makes its last append visible here, so
        // output_ needs no lock.
        if (reader_.joinable()) {
            reader_.join();
        }
        return code_;
    }
    const std::string& Output() const { return output_; }  // complete after Wait

  private:
    pid_t pid_ = -1;
    int code_ = -1;
    std::thread reader_;
    std::string output_;
};

std::vector<uint8_t> Package(size_t imageSize) {
    std::vector<uint8_t> image(imageSize);
    for (size_t i = 0; i < image.size(); ++i) {
        // The pattern repeats every 256 bytes, as 31 is odd: it begins 5, 36, 67, and at i = 9 the
        // value 284 wraps to 28.
        image[i] = static_cast<uint8_t>(i * 31 + 5);
    }
    return BuildSlavePackage("TERNA:N20", 0, image);
}

bool Has(const std::string& output, const std::string& text) {
    return output.find(text) != std::string::npos;
}

TEST(CliSlaveUpgrade, TcpRunsWithEitherHandshakeWord) {
    for (const bool reboot : {false, true}) {
        SCOPED_TRACE(reboot ? "--reboot" : "no --reboot");
        TempDir dir;
        const std::vector<uint8_t> package = Package(150000);
        WriteFile(dir.File("fw.pkg"), package);
        TcpUpgradeOptions options;
        options.model = "N20";
        options.package = package;
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();

        std::vector<std::string> args = {"upgrade", dir.File("fw.pkg"), "--tcp",
                                         "127.0.0.1:" + service.PortText()};
        if (reboot) {
            args.push_back("--reboot");
        }
        CliProcess cli(dir.path().string(), args);
        EXPECT_EQ(cli.Wait(), 0) << cli.Output();
        EXPECT_TRUE(Has(cli.Output(), "Updating done successfully!!!")) << cli.Output();
        // An ASSERT, so that Sessions()[0] is not read from an empty list.
        ASSERT_TRUE(service.WaitSessions(1));
        const TcpUpgradeSession session = service.Sessions()[0];
        EXPECT_TRUE(session.complete) << session.problem;
        EXPECT_EQ(session.word, reboot ? "REBOOT_UPDATED" : "QX_VX_TCP");
    }
}

TEST(CliSlaveUpgrade, PackageRewrittenWhileTheReplyIsAwaitedReachesTheReceiverAsValidated) {
    TempDir dir;
    const std::vector<uint8_t> package = Package(300000);
    std::vector<uint8_t> swapped = package;
    for (size_t i = 48; i < swapped.size(); ++i) {
        // XOR with a nonzero value changes each byte it touches, for example 0x24 to 0x7E; the
        // first 48 bytes stay as they were.
        swapped[i] ^= 0x5A;
    }
    SealPackage(swapped);  // a sound package of the same length, other bytes
    const std::string path = dir.File("fw.pkg");
    WriteFile(path, package);
    TcpUpgradeOptions options;
    options.model = "N20";
    options.package = package;
    options.beforeReply = [&path, &swapped] {
        // In place: the same file, the same length.
        const int fd = ::open(path.c_str(), O_WRONLY);
        // Leaves only this callback, not the test; the file would then be unchanged and the last
        // check below would fail too.
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, swapped.data(), swapped.size(), 0),
                  static_cast<ssize_t>(swapped.size()));
        ::close(fd);
    };
    TcpUpgradeService service(options);
    ASSERT_TRUE(service.Start()) << service.LastError();

    CliProcess cli(dir.path().string(),
                   {"upgrade", path, "--tcp", "127.0.0.1:" + service.PortText()});
    EXPECT_EQ(cli.Wait(), 0) << cli.Output();
    ASSERT_TRUE(service.WaitSessions(1));
    const TcpUpgradeSession session = service.Sessions()[0];
    EXPECT_TRUE(session.complete) << session.problem;
    // This would also hold if the rewrite had never happened, so it counts only together with the
    // file check that follows.
    EXPECT_TRUE(session.streamMatches);
    EXPECT_EQ(test::ReadFile(path), swapped);  // the file was changed under the run
}

TEST(CliSlaveUpgrade, InterruptReleasesARunWaitingForAReply) {
    TempDir dir;
    WriteFile(dir.File("fw.pkg"), Package(1000));
    TcpUpgradeOptions options;
    options.neverAnswer = true;
    TcpUpgradeService service(options);
    ASSERT_TRUE(service.Start()) << service.LastError();

    CliProcess cli(dir.path().string(),
                   {"upgrade", dir.File("fw.pkg"), "--tcp", "127.0.0.1:" + service.PortText()});
    // The signal must find the tool already waiting for its reply, not still starting up.
    ASSERT_TRUE(service.WaitRequests(1, 30000));
    cli.Signal(SIGINT);
    // 128 + 2, the number of SIGINT. The tool has to exit by itself with this code: had the signal
    // killed it, Wait would return -1.
    EXPECT_EQ(cli.Wait(), 130) << cli.Output();  // stopped by Ctrl-C
    EXPECT_TRUE(Has(cli.Output(), "TCP Connecting Reading test failed!")) << cli.Output();
    EXPECT_TRUE(Has(cli.Output(), "Updating done Failed!!!")) << cli.Output();
}

TEST(CliSlaveUpgrade, SerialRunWithAutomaticRestartAndDownloadRate) {
    TempDir dir;
    const std::vector<uint8_t> package = Package(20000);
    WriteFile(dir.File("fw.pkg"), package);
    SlaveBoardOptions options;
    // Makes the run take the extra step of setting product mode, which the second expected line
    // and the setup count of 1 check.
    options.productMode = false;
    options.flashMs = 50;
    options.expectedImage = package;
    std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(options);
    ASSERT_TRUE(board);
    board->Start();

    CliProcess cli(dir.path().string(), {"upgrade", dir.File("fw.pkg"), "--port", board->PortName(),
                                         "--auto-restart", "--download-baud", "460800"});
    EXPECT_EQ(cli.Wait(), 0) << cli.Output();
    for (const char* line : {"正在自动重启板卡!", "板卡为非产品模式,正在设置产品模式!",
                             "下载升级包大约需要 1 分钟 !", "板卡升级成功!"}) {
        EXPECT_TRUE(Has(cli.Output(), line)) << line << "\n" << cli.Output();
    }
    EXPECT_EQ(board->ProductModeSetups(), 1);
    EXPECT_TRUE(board->ImageReceived());
}

}  // namespace
}  // namespace qxv
