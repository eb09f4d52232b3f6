// Round trips through the built command line tool: what pack writes, check accepts.

#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::TempDir;
using test::WriteFile;

using RunResult = test::CliResult;
using test::RunCli;

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return v;
}

TEST(PackCheck, SlavePackageRoundTrip) {
    TempDir dir;
    WriteFile(dir.File("fw.bin"), Bytes(5000, 1));
    const std::string pkg = dir.File("out.pkg");
    auto r = RunCli("pack --product TERNA:KC6E9 --comm-baud 230400 -o " + pkg + " " +
                    dir.File("fw.bin"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunCli("check " + pkg);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("family:         2"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("model:          KC6E9"), std::string::npos);
    EXPECT_NE(r.output.find("comm baud:      230400"), std::string::npos);
    EXPECT_NE(r.output.find("body size:      5000 bytes"), std::string::npos);
}

TEST(PackCheck, MasterPackageRoundTripListsTheChain) {
    TempDir dir;
    WriteFile(dir.File("d.bin"), Bytes(700, 2));
    WriteFile(dir.File("a.bin"), Bytes(1024, 3));
    WriteFile(dir.File("b.bin"), Bytes(10, 4));
    const std::string pkg = dir.File("m.pkg");
    auto r =
        RunCli("pack --product KA842 -o " + pkg + " --daemon " + dir.File("d.bin") +
               " --module boot:0:" + dir.File("a.bin") + " --module app:0x20:" + dir.File("b.bin"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunCli("check " + pkg);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("data at 128, 700 bytes"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Load_Param 0, Module_Size 1024, data at 908, 1024 bytes"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Load_Param 32, Module_Size 10, data at 2012, 10 bytes"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("comm baud:      38400"), std::string::npos);
}

TEST(PackCheck, RefusalsExitWithTwoAndSayWhy) {
    TempDir dir;
    WriteFile(dir.File("fw.bin"), Bytes(100, 5));
    WriteFile(dir.File("short.bin"), Bytes(10, 6));
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"check " + dir.File("missing.pkg"), "No such file or directory"},
        {"check " + dir.File("short.bin"), "不支持的产品线名称:"},
        {"pack --product ZZ999 -o " + dir.File("z.pkg") + " " + dir.File("fw.bin"),
         "not supported"},
        {"pack --product TERNA:" + std::string(30, 'M') + " -o " + dir.File("z.pkg") + " " +
             dir.File("fw.bin"),
         "longer than 31 bytes"},
        {"pack --product KA731 -o " + dir.File("z.pkg") + " " + dir.File("fw.bin"),
         "needs --daemon"},
        {"pack --product KC6E9 -o " + dir.File("z.pkg") + " " + dir.File("nope.bin"),
         "cannot open"},
        {"check", "PACKAGE is required"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

TEST(PackCheck, CorruptedPackageIsRefused) {
    TempDir dir;
    WriteFile(dir.File("fw.bin"), Bytes(2000, 7));
    const std::string pkg = dir.File("out.pkg");
    ASSERT_EQ(RunCli("pack --product KC626 -o " + pkg + " " + dir.File("fw.bin")).exitCode, 0);
    auto bytes = test::ReadFile(pkg);
    bytes[500] ^= 0xFF;
    WriteFile(pkg, bytes);
    const RunResult r = RunCli("check " + pkg);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("升级包文件内容错误!"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace qxv
