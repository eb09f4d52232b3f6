// The package's SHA-256 for the record, read in blocks: known digests,
// a file longer than one read, a name in any script, and what cannot be read.

#include "cli/package_digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_path.h"
#include "support/temp_dir.h"

namespace qxv::cli {
namespace {

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Pattern(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7) % 251);
    }
    return bytes;
}

TEST(PackageDigest, KnownContentsGiveTheirDigests) {
    test::TempDir dir;
    const struct {
        std::string name;
        std::string bytes;
        std::string sha256;
    } cases[] = {
        {"empty.pkg", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc.pkg", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"million.pkg", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Longer than the blocks the file is read in, ending inside one.
        {"固件升级包_\xF0\x9F\x93\xA1.pkg", Pattern(2 * 1048576 + 3),
         "a012dae7aa23049d42713168177a781220f89d39146c844ba7d35efa770f69a6"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path().string() + "/" + c.name;
        Write(path, c.bytes);
        std::string hex;
        std::string error;
        EXPECT_TRUE(Sha256OfFile(path, &hex, &error)) << c.name << ": " << error;
        EXPECT_EQ(hex, c.sha256) << c.name;
    }
}

TEST(PackageDigest, WhatCannotBeReadIsAnErrorWithItsReason) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder.pkg");
    for (const std::string name : {"missing.pkg", "folder.pkg"}) {
        std::string hex;
        std::string error;
        EXPECT_FALSE(Sha256OfFile(dir.path().string() + "/" + name, &hex, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

}  // namespace
}  // namespace qxv::cli
