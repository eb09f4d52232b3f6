// The serial engines' link to the board: what it keeps of a board that talks on.

#include "engines/board_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "engines/recording_target.h"
#include "sim/pty_port.h"

namespace qxv::test {
namespace {

// A board that sends megabytes without a line end or the awaited word does not grow
// what the link keeps, and the word is still found when it comes at last, also when
// it arrives in two pieces.
TEST(BoardLink, KeepsABoundedTailOfABoardThatTalksOn) {
    struct Case {
        const char* name;
        size_t noise;
        size_t split;  // the word's first piece, sent on its own; 0: in one piece
    };
    const Case cases[] = {
        {"word after 2 MiB of noise", 2u << 20, 0},
        {"word in two pieces after 1 MiB of noise", 1u << 20, 9},
    };
    const std::string word = "qxrsp_d2_load_ok";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PtyPort> port = PtyPort::Open();
        ASSERT_TRUE(port);
        // Quiet polls wait on the line for real; pauses after a read take no time.
        SilenceSleeper sleeper;
        ScopedSleeper scoped(sleeper);
        std::atomic<bool> stop{false};
        BoardLink link(stop);
        ASSERT_TRUE(link.Open(port->DevicePath(), 115200).opened);

        std::thread board([&] {
            const std::string noise(64 * 1024, 'x');
            for (size_t sent = 0; sent < c.noise; sent += noise.size()) {
                port->WriteText(noise);
            }
            if (c.split > 0) {
                port->WriteText(word.substr(0, c.split));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                port->WriteText(word.substr(c.split));
            } else {
                port->WriteText(word);
            }
        });
        size_t heard = 0;
        size_t longest = 0;
        const Heard result =
            link.WaitFor(word.c_str(), nullptr, 100000000, [&](std::string_view chunk) {
                heard += chunk.size();
                longest = std::max(longest, link.Received().size());
            });
        board.join();
        EXPECT_EQ(result, Heard::kOk);
        EXPECT_EQ(heard, c.noise + word.size());
        EXPECT_LE(longest, BoardLink::kHeardLimit);
        link.Release();
    }
}

}  // namespace
}  // namespace qxv::test
