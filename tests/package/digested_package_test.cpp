// Reading a package once with its digests, on one thread or with the digests following
// on threads of their own, whole into an image or through a small ring: every way gives
// the digests of the bytes themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "package/crc32.h"
#include "package/package_file.h"
#include "package/package_format.h"
#include "package/package_image.h"
#include "package/signature_crypto.h"
#include "package/streamed_package.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

struct Digests {
    uint32_t crc = 0;
    std::array<uint8_t, 64> blake{};
    std::array<uint8_t, 32> sha{};
};

// The digests over the bytes in one piece each.
Digests Expected(const std::vector<uint8_t>& bytes) {
    Digests d;
    if (bytes.size() > FW_PKG_HEAD::kSize) {
        d.crc =
            Crc32Update(0, bytes.data() + FW_PKG_HEAD::kSize, bytes.size() - FW_PKG_HEAD::kSize);
    }
    StreamDigest blake(StreamDigest::Algorithm::kBlake2b512);
    blake.Update(bytes.data(), bytes.size());
    blake.Finish(d.blake);
    StreamDigest sha(StreamDigest::Algorithm::kSha256);
    sha.Update(bytes.data(), bytes.size());
    sha.Finish(d.sha);
    return d;
}

struct SizeCase {
    const char* name;
    size_t size;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name << " (" << c.size << " bytes)";
}

class DigestedReading : public testing::TestWithParam<SizeCase> {};

TEST_P(DigestedReading, ImageAndStreamGiveTheDigestsOfTheBytes) {
    std::vector<uint8_t> bytes(GetParam().size);
    std::mt19937 random(static_cast<unsigned>(bytes.size()));
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    test::TempDir dir;
    const std::string path = dir.File("pkg.bin");
    test::WriteFile(path, bytes);
    const Digests expected = Expected(bytes);

    PackageReadError error;
    const auto image = PackageImage::Read(path, &error);
    ASSERT_NE(image, nullptr) << error.text;
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.end(), image->Bytes().begin(), image->Bytes().end()));
    EXPECT_EQ(image->BodyCrc(), expected.crc);
    EXPECT_EQ(image->Blake2b512(), expected.blake);
    EXPECT_EQ(image->Sha256(), expected.sha);

    auto file = std::make_shared<PackageFile>();
    ASSERT_TRUE(file->Open(path)) << file->Error();
    const auto streamed = StreamedPackage::Read(file, path, false, &error);
    ASSERT_NE(streamed, nullptr) << error.text;
    EXPECT_EQ(streamed->BodyCrc(), expected.crc);
    EXPECT_EQ(streamed->Blake2b512(), expected.blake);
    const size_t held = std::min<size_t>(bytes.size(), streamed->HeldBytes().size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(held),
                           streamed->HeldBytes().begin()));
}

// Around the reading's piece (64 KiB), the ring of the followers (4 MiB) and the size up
// to which one thread reads and digests (24 MiB).
INSTANTIATE_TEST_SUITE_P(
    Sizes, DigestedReading,
    testing::Values(SizeCase{"empty", 0}, SizeCase{"header_only", 48},
                    SizeCase{"one_body_byte", 49}, SizeCase{"piece_less_one", (64 << 10) - 1},
                    SizeCase{"piece", 64 << 10}, SizeCase{"pieces_and_a_bit", 3 * (64 << 10) + 7},
                    SizeCase{"one_thread_largest", 24 << 20},
                    SizeCase{"followed_smallest", (24 << 20) + 1},
                    SizeCase{"followed_ring_round_and_a_bit", (29 << 20) + 12345}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qxv
