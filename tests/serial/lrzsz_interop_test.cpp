// A receiver nobody here wrote: lrzsz's rx takes an image from the sender over a
// pseudo-terminal, through a relay that reads promptly on rx's side. rx flushes its
// input right after each answer; the relay's small latency keeps the next frame from
// arriving inside that window when rx is slow to get the processor back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "pty_relay.h"
#include "serial/serial_driver.h"
#include "serial_test_support.h"
#include "sim/pty_port.h"
#include "xmodem_test_support.h"

extern char** environ;

namespace qxv {
namespace {

// Starts `rx -c -q name` in dir with the pty's slave as its standard input and output
// (rx refuses file names holding a directory).
pid_t StartRx(int slaveFd, const std::string& dir, const std::string& name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slaveFd, 0);
    posix_spawn_file_actions_adddup2(&actions, slaveFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const char* argv[] = {"rx", "-c", "-q", name.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "rx", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(LrzszInterop, RxReceivesTheImageInOneKCrcMode) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxv-lrzsz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (size_t size : {size_t{0}, size_t{5000}, size_t{64 * 1024}}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> image = test::TestImage(size, 3);
        const std::string name = "image-" + std::to_string(size) + ".bin";
        const std::string out = (dir / name).string();

        auto driverSide = PtyPort::Open();
        auto rxSide = PtyPort::Open();
        ASSERT_TRUE(driverSide && rxSide);
        test::PtyRelay relay(*driverSide, *rxSide, 0, 2000);
        SerialDriver driver(test::ConfigFor(driverSide->DevicePath()));
        ASSERT_EQ(driver.Open(), 1);

        // rx exits after its last ACK and may take that ACK with it; once it is gone
        // nobody will answer, so the sender's remaining budget may run out at once.
        test::SwitchableSleeper sleeper;
        ScopedSleeper scoped(sleeper);
        const pid_t pid = StartRx(rxSide->SlaveFd(), dir.string(), name);
        ASSERT_GT(pid, 0) << "rx could not be started (Debian package lrzsz)";
        int status = -1;
        std::thread reaper([&] {
            waitpid(pid, &status, 0);
            sleeper.SetInstant(true);
        });
        const int32_t result =
            driver.XmodemSend(nullptr, image.data(), static_cast<int32_t>(image.size()));
        reaper.join();

        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::ifstream file(out, std::ios::binary);
        const std::vector<uint8_t> received((std::istreambuf_iterator<char>(file)),
                                            std::istreambuf_iterator<char>());
        EXPECT_TRUE(received == test::Filled(image)) << "rx stored " << received.size() << " bytes";
        const int32_t whole = test::BlocksFor(image.size()) * 1024;
        EXPECT_TRUE(result == whole || result == kXmodemNoEotAck) << result;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qxv
