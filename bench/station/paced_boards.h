#pragma once
// What the station benchmarks share: a slave-family package of pseudo-random bytes, and
// simulated slave boards behind paced relays (10 bits per byte at the baud rate), each
// reached through a link in a folder, as a station's ports.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "package/package_builder.h"
#include "pty_relay.h"
#include "sim/pty_port.h"
#include "sim/slave_board.h"

namespace qxv::bench {

inline std::vector<uint8_t> RandomSlavePackage(size_t imageSize, uint32_t seed) {
    std::vector<uint8_t> image(imageSize);
    uint32_t x = seed;
    for (auto& b : image) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return BuildSlavePackage("TERNA:N20", 0, image);
}

// One serial board: the simulated board, the port the tool opens and the paced line
// between them.
struct PacedBoard {
    std::unique_ptr<SlaveBoard> board;
    std::unique_ptr<PtyPort> host;
    std::unique_ptr<test::PtyRelay> relay;
    std::string link;  // the port's name: dir/ttyLineN
};

// count boards that expect package, started, behind links dir/ttyLine1 ... ttyLineN;
// false (said on stderr) when the pseudo-terminals cannot be opened.
inline bool OpenPacedBoards(const std::filesystem::path& dir, const std::vector<uint8_t>& package,
                            int count, uint32_t baud, std::vector<PacedBoard>* boards) {
    boards->resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        PacedBoard& b = (*boards)[static_cast<size_t>(i)];
        SlaveBoardOptions options;
        options.flashMs = 50;
        options.expectedImage = package;
        b.board = SlaveBoard::Open(options);
        b.link = (dir / ("ttyLine" + std::to_string(i + 1))).string();
        b.host = PtyPort::Open(b.link);
        if (!b.board || !b.host) {
            std::fprintf(stderr, "cannot open pseudo-terminals\n");
            return false;
        }
        b.board->Start();
        b.relay = std::make_unique<test::PtyRelay>(b.host->MasterFd(), b.board->SlaveFd(), baud);
    }
    return true;
}

}  // namespace qxv::bench
