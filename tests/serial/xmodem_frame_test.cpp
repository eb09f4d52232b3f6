// The XMODEM-1K frame builder and its CRC, against frames built from the rules alone.
// No port is involved: these run on every system the sender is built for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/xmodem.h"
#include "xmodem_test_support.h"

namespace qxv {
namespace {

using test::ReferenceWire;
using test::TestImage;

// Holds the CRC and the frame builder against reference versions from the test support, in CRC and
// in checksum mode. Frames are compared whole, so header, data, padding and check bytes must all
// agree. The first test covers the CRC that the CRC frames depend on.
TEST(XmodemCrc, MatchesTheCheckValueAndTheBitwiseForm) {
    const std::string digits = "123456789";
    EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x31C3);
    const std::vector<uint8_t> block = TestImage(1024, 7);
    EXPECT_EQ(Crc16Xmodem(block.data(), block.size()), test::ReferenceCrc(block.data(), 1024));
}

TEST(XmodemFrames, TheTwoHundredFiftySixthBlockWrapsItsNumber) {
    const std::vector<uint8_t> image = TestImage(300 * 1024);
    for (bool crc : {true, false}) {
        const std::vector<uint8_t> wire = ReferenceWire(image, crc, {256}, {});
        uint8_t frame[kXmodemCrcFrameSize];
        // Block 256 starts at offset 255 * 1024. Its number is 256 modulo 256 = 0, so the next
        // byte, the complement, is 0xFF.
        const size_t size = BuildXmodemFrame(frame, crc, 0, image.data(), image.size(), 255 * 1024);
        ASSERT_EQ(size, crc ? kXmodemCrcFrameSize : kXmodemSumFrameSize);
        EXPECT_EQ(frame[1], 0x00);
        EXPECT_EQ(frame[2], 0xFF);
        EXPECT_TRUE(std::vector<uint8_t>(frame, frame + size) == wire);
    }
}

TEST(XmodemFrames, AShortOrEmptyLastBlockIsPaddedWithEndOfDataThenZeros) {
    // The sizes sit on the edges. An empty image still takes one block, 1024 bytes fill one
    // exactly, and 2500 bytes take three: the last starts at 2048 and holds 452 bytes, which
    // leaves 572 to pad.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{2500}}) {
        const std::vector<uint8_t> image = TestImage(size, 3);
        const int blocks = test::BlocksFor(size);
        for (bool crc : {true, false}) {
            const std::vector<uint8_t> wire = ReferenceWire(image, crc, {blocks}, {});
            uint8_t frame[kXmodemCrcFrameSize];
            const size_t length = BuildXmodemFrame(frame, crc, static_cast<uint8_t>(blocks),
                                                   image.data(), static_cast<int64_t>(image.size()),
                                                   static_cast<int64_t>(blocks - 1) * 1024);
            EXPECT_TRUE(std::vector<uint8_t>(frame, frame + length) == wire)
                << size << (crc ? " crc" : " sum");
        }
    }
}

}  // namespace
}  // namespace qxv
