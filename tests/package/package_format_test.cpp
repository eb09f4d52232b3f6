/*
 * Pins the byte layout of package headers and module records, and checks that the builders produce
 * packages of that layout. The format tests serialize a record, look at fixed offsets in the bytes
 * and parse them back, so a wrong offset shared by both directions still shows. The builder tests
 * then walk a finished package by the offsets its own records hold.
 */
#include "package/package_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "package/crc32.h"
#include "package/package_builder.h"

namespace qxv {
namespace {

TEST(Crc32, CheckValueAndIncrementalUpdate) {
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    // The update takes the finished CRC of the first part, so a CRC can be carried from block to
    // block without any other state.
    const uint32_t first = Crc32("12345", 5);
    EXPECT_EQ(Crc32Update(first, "6789", 4), 0xCBF43926u);
    EXPECT_EQ(Crc32("", 0), 0u);
}

TEST(PackageFormat, HeaderFieldsAreLittleEndianAtTheirOffsets) {
    FW_PKG_HEAD h;
    std::memcpy(h.Product_Name, "KC6E9", 5);
    h.FW_Size = 0x01020304;
    h.FW_CRC = 0xA1B2C3D4;
    h.Comm_Baud = 460800;
    const auto b = h.Serialize();
    EXPECT_EQ(b[4], 'K');
    // The name starts at byte 4 and has five letters, so byte 9 is the first of its zero fill.
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 36, b.begin() + 40)),
              (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(ReadLe32(b.data() + 40), 0xA1B2C3D4u);
    EXPECT_EQ(ReadLe32(b.data() + 44), 460800u);
    const FW_PKG_HEAD back = FW_PKG_HEAD::Parse(b.data());
    EXPECT_EQ(back.ProductNameBytes(), "KC6E9");
    EXPECT_EQ(back.FW_Size, h.FW_Size);
}

TEST(PackageFormat, ModuleRecordRoundTrip) {
    FW_MODULE_HEAD m;
    m.Head_Size = 80;
    std::memcpy(m.Module_Name, "app", 3);
    m.Load_Param = 7;
    m.Module_Size = 1048576;
    m.End_Offset = 0x12345678;
    const auto b = m.Serialize();
    EXPECT_EQ(ReadLe32(b.data() + 4), 80u);
    EXPECT_EQ(b[8], 'a');
    EXPECT_EQ(ReadLe32(b.data() + 40), 7u);
    EXPECT_EQ(ReadLe32(b.data() + 44), 1048576u);
    EXPECT_EQ(ReadLe32(b.data() + 52), 0x12345678u);
    const FW_MODULE_HEAD back = FW_MODULE_HEAD::Parse(b.data());
    EXPECT_EQ(back.ModuleNameBytes(), "app");
    EXPECT_EQ(back.End_Offset, m.End_Offset);
}

TEST(PackageBuilder, MasterChainPointsEachRecordPastItsData) {
    const std::vector<uint8_t> daemon(300, 0xD0);
    const std::vector<ModuleSpec> modules = {{"boot", 0, std::vector<uint8_t>(100, 1)},
                                             {"app", 5, std::vector<uint8_t>(50, 2)}};
    const auto pkg = BuildMasterPackage("KA731", 0, daemon, modules);
    // One 48-byte header, then an 80-byte record before each piece of data: 738 bytes in all.
    ASSERT_EQ(pkg.size(), 48u + 80 + 300 + 80 + 100 + 80 + 50);
    const auto d = FW_MODULE_HEAD::Parse(pkg.data() + 48);
    // End_Offset counts from the start of the package, header included: 48 + 80 + 300 = 428, which
    // is where the next record is parsed.
    EXPECT_EQ(d.End_Offset, 128u + 300);
    const auto m1 = FW_MODULE_HEAD::Parse(pkg.data() + 428);
    EXPECT_EQ(m1.Head_Size, 80u);
    EXPECT_EQ(m1.End_Offset, 428u + 80 + 100);
    const auto m2 = FW_MODULE_HEAD::Parse(pkg.data() + 608);
    // Zero marks the last record, as no record follows it; its data length comes from Module_Size.
    EXPECT_EQ(m2.End_Offset, 0u);
    EXPECT_EQ(m2.Module_Size, 50u);
    EXPECT_EQ(m2.Load_Param, 5u);
    const auto head = FW_PKG_HEAD::Parse(pkg.data());
    // Size and CRC cover what follows the header, here 738 - 48 = 690 bytes, so the header can be
    // filled in last.
    EXPECT_EQ(head.FW_Size, pkg.size() - 48);
    EXPECT_EQ(head.FW_CRC, Crc32(pkg.data() + 48, pkg.size() - 48));
}

TEST(PackageBuilder, RefusesNamesThatDoNotFitTheirField) {
    // A name of 32 characters is refused, while "TERNA:" with 25 more makes 31 and fits.
    EXPECT_THROW(BuildSlavePackage(std::string(32, 'A'), 0, {}), std::invalid_argument);
    EXPECT_NO_THROW(BuildSlavePackage("TERNA:" + std::string(25, 'A'), 0, {}));
    EXPECT_THROW(BuildMasterPackage("KA731", 0, {1}, {{std::string(32, 'm'), 0, {1}}}),
                 std::invalid_argument);
    EXPECT_THROW(BuildMasterPackage("KA731", 0, {1}, {}), std::invalid_argument);
}

}  // namespace
}  // namespace qxv
