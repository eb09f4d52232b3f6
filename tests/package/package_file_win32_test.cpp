// Packages on Windows are opened with wide paths: a name that no ANSI code page holds
// still opens, validates and reads.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/file_path.h"
#include "core/message_box.h"
#include "package/package_builder.h"
#include "package/package_file.h"
#include "package/product.h"
#include "package/validate.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

// The path goes through two openers here: the stream that writes the package and PackageFile that
// reads it back. A failure in Open therefore concerns PackageFile, because the file is known to be
// written by then.
TEST(PackageFileWindows, ANameNoCodePageHoldsOpensValidatesAndReads) {
    test::TempDir dir;
    // The escaped bytes are one UTF-8 character above U+FFFF, which takes two UTF-16 units in a
    // Windows path.
    const std::string path = dir.path().string() + "\\固件_\xF0\x9F\x93\xA1.pkg";
    std::vector<uint8_t> image(5000);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    const std::vector<uint8_t> package = BuildSlavePackage("KC6E9", 0, image);
    {
        // The inner block ends the stream's life, so the data is flushed and the file closed
        // before PackageFile opens it.
        std::ofstream out(PathFromUtf8(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(package.data()),
                  static_cast<std::streamsize>(package.size()));
    }

    PackageFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    EXPECT_EQ(file.Size(), package.size());
    std::vector<uint8_t> tail(100);
    ASSERT_TRUE(file.ReadExactly(package.size() - 100, tail));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), package.end() - 100));
    uint8_t past[8];
    // Eight bytes are asked for with three left: a short read returns the count it got and is no
    // error.
    EXPECT_EQ(file.ReadAt(package.size() - 3, past, sizeof past), 3);
    file.Close();

    // A message box would wait for a click in an unattended run, so a handler that does nothing
    // stands in until the old one is put back below.
    const MessageBoxHandler previous = SetMessageBoxHandler([](const MessageBoxRequest&) {});
    ProductInfo product;
    EXPECT_EQ(ValidatePackage(path, product, nullptr, nullptr), kPackageAccepted);
    EXPECT_EQ(product.productName, "KC6E9");
    SetMessageBoxHandler(previous);
}

TEST(PackageFileWindows, AMissingFileSaysWhyInTheSystemsWords) {
    PackageFile file;
    EXPECT_FALSE(file.Open("Z:\\qxv-no-such-folder\\none.pkg"));
    EXPECT_FALSE(file.Error().empty());
    EXPECT_EQ(file.Kind(), nullptr);
}

}  // namespace
}  // namespace qxv
