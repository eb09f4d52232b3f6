// The pseudo-terminal port that simulated boards stand on.

#include "sim/pty_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace qxv {
namespace {

TEST(PtyPort, SlaveIsRawFromTheStartAndSurvivesReopening) {
    // The process id keeps test runs going on at the same time from replacing each other's link.
    const std::string link =
        (std::filesystem::temp_directory_path() / ("qxv-pty-" + std::to_string(getpid()))).string();
    {
        auto port = PtyPort::Open(link);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), port->DevicePath());

        // A board's prompt written before anyone opened the device is not echoed back.
        ASSERT_TRUE(port->WriteText("boot>\r\n"));
        // The second round opens the device after its only descriptor was closed; the port must
        // still carry bytes then.
        for (int round = 0; round < 2; ++round) {
            int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            if (round == 0) {
                char seen[16] = {};
                // Seven bytes are the five of the prompt plus CR and LF. A terminal in its default
                // mode would turn the CR into a second LF. The zeroed buffer ends the string for
                // the comparison below.
                ASSERT_EQ(::read(fd, seen, sizeof seen), 7);
                EXPECT_STREQ(seen, "boot>\r\n");
            }
            // Default output processing would send the LF as CR LF, six bytes in place of five.
            // The length is given by hand because the text starts with a zero byte.
            ASSERT_EQ(::write(fd, "\x00\x11\x13\r\n", 5), 5);
            uint8_t got[8];
            ASSERT_EQ(port->ReadExact(got, 5, 2000), 5u);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 5),
                      std::string("\x00\x11\x13\r\n", 5));
            ::close(fd);
        }
        uint8_t byte;
        EXPECT_EQ(port->Read(&byte, 1, 0), 0) << "nothing echoed, nothing left";
        // Replacing an old link.
        auto second = PtyPort::Open(link);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), second->DevicePath());
        // Closing the newer port takes the link away while the first port still lives, so the
        // first one's own end must cope with a link already gone.
        second.reset();
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(PtyPort, VanishEndsAReadInAnotherThread) {
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    int result = 0;
    std::thread reader([&] {
        uint8_t buffer[8];
        do {
            // Read gives 0 when 100 ms pass without data, so the loop goes on until the port
            // reports its end with -1.
            result = port->Read(buffer, sizeof buffer, 100);
        } while (result == 0);
    });
    port->Vanish();
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(port->MasterFd(), -1);
    EXPECT_FALSE(port->WriteText("x"));
}

}  // namespace
}  // namespace qxv
