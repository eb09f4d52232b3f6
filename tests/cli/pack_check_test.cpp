// Round trips through the built command line tool: what pack writes, check accepts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cli/cli_runner.h"
#include "package/package_builder.h"
#include "package/package_format.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::TempDir;
using test::WriteFile;

using RunResult = test::CliResult;
using test::RunCli;

// The tests here run the command line tool through RunCli on files in a fresh TempDir and judge
// its exit code and the text it prints. Ordinary packages come from the tool's own pack command
// and then go to check. Header values that need exact control are built in process instead: a
// Build function makes the package, PatchedPackage edits and reseals it, and the file is written
// before check runs. File contents come from Bytes, whose fixed pattern depends on length and seed
// alone, so sizes and offsets in the expected text stay predictable.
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
    // The product is given with its TERNA: prefix, but check is expected to print the part after
    // the colon, KC6E9, as the model.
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
    // A master package takes one daemon and a chain of modules written as name:parameter:file. The
    // parameter may be hexadecimal: 0x20 for app comes back from check as Load_Param 32.
    auto r =
        RunCli("pack --product KA842 -o " + pkg + " --daemon " + dir.File("d.bin") +
               " --module boot:0:" + dir.File("a.bin") + " --module app:0x20:" + dir.File("b.bin"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunCli("check " + pkg);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The expected offsets follow from the sizes with 80 bytes between one data block and the
    // next: 128 + 700 + 80 = 908 for boot, then 908 + 1024 + 80 = 2012 for app. A change to the
    // layout or to an input size moves the later ones.
    EXPECT_NE(r.output.find("data at 128, 700 bytes"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Load_Param 0, Module_Size 1024, data at 908, 1024 bytes"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Load_Param 32, Module_Size 10, data at 2012, 10 bytes"),
              std::string::npos)
        << r.output;
    // No --comm-baud was given, so this is the KA842 default and not a rate taken from the command
    // line.
    EXPECT_NE(r.output.find("comm baud:      38400"), std::string::npos);
}

TEST(PackCheck, RefusalsExitWithTwoAndSayWhy) {
    TempDir dir;
    // The image has to exist, so that the pack cases naming it are refused for the reason under
    // test and not for a missing input.
    WriteFile(dir.File("fw.bin"), Bytes(100, 5));
    WriteFile(dir.File("short.bin"), Bytes(10, 6));
    // Each case pairs a command line with a part of the message it must produce. The long product
    // is 6 + 30 = 36 bytes against a limit of 31. Read as hexadecimal, 0x9600 would be 38400, the
    // very rate shown as the KA842 default, so that case checks that the rate is not taken in that
    // form. The last case names the input as its own output.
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
        {"pack --product KC6E9 --comm-baud 12345 -o " + dir.File("z.pkg") + " " +
             dir.File("fw.bin"),
         "neither 0 (the family's default) nor a rate the tool offers"},
        {"pack --product KC6E9 --comm-baud 0x9600 -o " + dir.File("z.pkg") + " " +
             dir.File("fw.bin"),
         "nor a rate the tool offers"},
        {"pack --product KC6E9 -o " + dir.File("fw.bin") + " " + dir.File("fw.bin"),
         "exists already; give --force to overwrite it"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunCli(c.args);
        // The arguments go into the failure text because the loop has no other sign of which case
        // failed.
        EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

// An existing output is kept unless --force says otherwise; the rates the tool offers
// and 0 are taken.
TEST(PackCheck, OutputIsOverwrittenOnlyWithForce) {
    TempDir dir;
    WriteFile(dir.File("fw.bin"), Bytes(100, 5));
    const std::string pkg = dir.File("out.pkg");
    const std::string args = "pack --product KC6E9 -o " + pkg + " " + dir.File("fw.bin");
    // The first run must succeed, since the later ones need an output that already exists. It also
    // shows that the rate 0 is accepted.
    ASSERT_EQ(RunCli(args + " --comm-baud 0").exitCode, 0);
    const auto before = std::filesystem::last_write_time(pkg);
    EXPECT_EQ(RunCli(args + " --comm-baud 9600").exitCode, 2);
    // An unchanged write time shows that the refused run did not rewrite the file, which the exit
    // code alone would not tell.
    EXPECT_EQ(std::filesystem::last_write_time(pkg), before);
    const RunResult forced = RunCli(args + " --comm-baud 460800 --force");
    ASSERT_EQ(forced.exitCode, 0) << forced.output;
    // Reading the rate back proves that the forced run replaced the contents: the first package
    // was written with rate 0.
    EXPECT_NE(RunCli("check " + pkg).output.find("comm baud:      460800"), std::string::npos);
}

TEST(PackCheck, CorruptedPackageIsRefused) {
    TempDir dir;
    WriteFile(dir.File("fw.bin"), Bytes(2000, 7));
    const std::string pkg = dir.File("out.pkg");
    ASSERT_EQ(RunCli("pack --product KC626 -o " + pkg + " " + dir.File("fw.bin")).exitCode, 0);
    auto bytes = test::ReadFile(pkg);
    // XOR with 0xFF changes the byte whatever it held. Offset 500 lies past the name and rate
    // fields, which end at byte 47, so the product is still recognised and the refusal is about
    // the contents.
    bytes[500] ^= 0xFF;
    WriteFile(pkg, bytes);
    const RunResult r = RunCli("check " + pkg);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("升级包文件内容错误!"), std::string::npos) << r.output;
}

// A package whose header carries name (up to 32 bytes, as they stand) and commBaud.
std::vector<uint8_t> PatchedPackage(std::vector<uint8_t> pkg, const std::string& name,
                                    uint32_t commBaud) {
    // The whole 32-byte field, bytes 4 to 35, is cleared first so that no tail of the old name
    // survives a shorter one. A name of 32 bytes or more fills it and leaves no terminating zero.
    // The writes are unchecked, so pkg must hold at least 48 bytes.
    std::memset(pkg.data() + 4, 0, 32);
    std::memcpy(pkg.data() + 4, name.data(), std::min<size_t>(name.size(), 32));
    WriteLe32(pkg.data() + 44, commBaud);
    // Sealing comes after both edits so that it covers the new name and rate; the tests below
    // expect check to accept such packages.
    SealPackage(pkg);
    return pkg;
}

// Looks for just the three raw bytes the names below use: escape, bell and 0xff. Newlines are
// ordinary output and pass. The cast matters where char is signed, because 0xff would then compare
// as -1. UTF-8 text has no 0xff byte, so the Chinese messages do not trip it.
bool HasControlBytes(const std::string& text) {
    for (const char c : text) {
        if (c == '\x1b' || c == '\x07' || static_cast<unsigned char>(c) == 0xff) {
            return true;
        }
    }
    return false;
}

TEST(PackCheck, NamesFromThePackageReachTheTerminalEscaped) {
    TempDir dir;
    // The cases cover a refused product name, an accepted model after TERNA: and a module name in
    // a master package, so both the error path and the normal listing have to escape.
    const struct {
        std::vector<uint8_t> package;
        int exitCode;
        std::string shows;
    } cases[] = {
        {PatchedPackage(BuildSlavePackage("KC6E9", 0, Bytes(64, 1)), "\x1b]2;owned\x07\xff", 0), 2,
         "不支持的产品线名称:\\x1b]2;owned\\x07\\xff"},
        {PatchedPackage(BuildSlavePackage("KC6E9", 0, Bytes(64, 1)), "TERNA:\x1b[2JX", 0), 0,
         "model:          \\x1b[2JX"},
        {BuildMasterPackage("KA731", 0, Bytes(30, 2), {{"ap\x1bp", 0, Bytes(40, 3)}}), 0,
         "ap\\x1bp"},
    };
    for (const auto& c : cases) {
        WriteFile(dir.File("p.pkg"), c.package);
        const RunResult r = RunCli("check " + dir.File("p.pkg"));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.shows), std::string::npos) << r.output;
        EXPECT_FALSE(HasControlBytes(r.output)) << r.output;
    }
}

TEST(PackCheck, CommBaudIsShownUnsignedAndOddRatesAreWarnedAbout) {
    TempDir dir;
    // 0xFFFFFFFF would print as -1 if the rate were handled as signed. An odd rate brings a
    // warning but still exit code 0, and 0 is shown as the family's 115200.
    const struct {
        uint32_t commBaud;
        std::string shows;
        bool warned;
    } cases[] = {
        {0xFFFFFFFFu, "comm baud:      4294967295 (from the package)", true},
        {12345, "comm baud:      12345 (from the package)", true},
        {460800, "comm baud:      460800 (from the package)", false},
        {0, "comm baud:      115200 (family default)", false},
    };
    for (const auto& c : cases) {
        WriteFile(dir.File("p.pkg"),
                  PatchedPackage(BuildSlavePackage("KC6E9", 0, Bytes(64, 1)), "KC6E9", c.commBaud));
        const RunResult r = RunCli("check " + dir.File("p.pkg"));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.shows), std::string::npos) << r.output;
        // Comparing the search result with warned checks both directions: a missing warning fails,
        // and so does one for 460800 or 0.
        EXPECT_EQ(r.output.find("warning: Comm_Baud " + std::to_string(c.commBaud) +
                                " is neither 0") != std::string::npos,
                  c.warned)
            << r.output;
    }
}

TEST(PackCheck, PathsThatAreNoRegularFileAreRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);  // no writer: a read would block
    std::filesystem::create_directory(dir.File("folder"));
    const struct {
        std::string path;
        std::string names;
    } cases[] = {
        {dir.File("fifo"), "a FIFO (named pipe)"},
        {dir.File("folder"), "a directory"},
        {"/dev/zero", "a character device"},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"check ", "upgrade --port /dev/null "}) {
            const RunResult r = RunCli(command + c.path, dir.path().string());
            EXPECT_EQ(r.exitCode, 2) << command << c.path << "\n" << r.output;
            EXPECT_NE(r.output.find("升级包不是普通文件:" + c.path), std::string::npos) << r.output;
            EXPECT_NE(r.output.find(c.names), std::string::npos) << r.output;
            // This message would mean that the path had been read and its bytes taken for a
            // product name, so its absence shows that the file type was judged first.
            EXPECT_EQ(r.output.find("不支持的产品线名称"), std::string::npos) << r.output;
        }
    }
}

// A package's own name is outside text: what could act on the terminal (an escape, a
// bell, a right-to-left override) is shown escaped, accepted or refused alike.
TEST(PackCheck, PackagePathIsShownEscaped) {
    TempDir dir;
    const std::string name = "fw\x1b[31m\x07\xE2\x80\xAEgkp.pkg";
    WriteFile(dir.File(name), BuildSlavePackage("TERNA:KC6E9", 0, {1, 2, 3}));
    std::filesystem::create_directory(dir.File("bad" + name));  // refused with its path
    for (const std::string& file : {name, "bad" + name}) {
        const RunResult r = RunCli("check '" + file + "'", dir.path().string());
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\x07'), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("\xE2\x80\xAE"), std::string::npos) << r.output;
        // One expected text serves both names, because the folder's name is the file's with "bad"
        // in front.
        EXPECT_NE(r.output.find("fw\\x1b[31m\\x07\\u202egkp.pkg"), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace qxv
