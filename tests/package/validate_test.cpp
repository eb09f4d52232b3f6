/*
 * Checks how upgrade packages are judged: the result code, the product record filled in, the
 * messages for the operator and the run log lines. Tests build a package in memory, often damage
 * or rename it, and pass it to a fixture helper that writes it to a temporary folder, validates it
 * and records what was said. The run log is one object for the whole process, so the fixture opens
 * it before a test and closes it afterwards. The last test sends the same bytes through four ways
 * of reading and expects equal outcomes, which is why the helpers share one signature.
 */
#include "package/validate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/run_log.h"
#include "package/crc32.h"
#include "package/memory_package.h"
#include "package/package_builder.h"
#include "package/package_format.h"
#include "package/package_image.h"
#include "package/signature_crypto.h"
#include "package/streamed_package.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::TempDir;
using test::WithoutStamp;
using test::WriteFile;

// Records message boxes and points the process-wide run log at a temporary file.
class ValidateTest : public testing::Test {
  protected:
    // A fatal assertion here skips the test body, so no test reads a log that failed to open.
    void SetUp() override { ASSERT_TRUE(RunLog::Instance().Open(dir_.File("log.txt"), true)); }
    void TearDown() override { RunLog::Instance().Close(); }

    // Validation with the text it has for the operator recorded, as a face would show it.
    int32_t ValidateFile(const std::string& path, ProductInfo& product,
                         std::string* reason = nullptr) {
        Said message;
        const int32_t result = ValidatePackage(path, product, &message, reason);
        Record(message);
        return result;
    }
    // bytes written to a file and validated by validate (ValidatePackageImage or
    // ValidatePackageStream), the message recorded: *held only for an accepted package.
    template <typename Held>
    int32_t ValidateHolding(const std::vector<uint8_t>& bytes, ProductInfo& product,
                            std::shared_ptr<const Held>* held,
                            int32_t (*validate)(const std::string&, ProductInfo&,
                                                std::shared_ptr<const Held>*, Said*, std::string*,
                                                RunLog*)) {
        WriteFile(dir_.File("pkg.bin"), bytes);
        Said message;
        // The nulls leave out the reason and a log of the caller's own. The log lines are still
        // expected in the process-wide log, where the test comparing the ways of reading looks for
        // them.
        const int32_t result =
            validate(dir_.File("pkg.bin"), product, held, &message, nullptr, nullptr);
        Record(message);
        // Checked in both directions: an accepted package must hand over its object, and a refused
        // one must leave the pointer null.
        EXPECT_EQ(*held != nullptr, result == kPackageAccepted);
        return result;
    }
    // The file read once into an image: the image only for an accepted package, with
    // the file's bytes and the CRC it was judged by.
    int32_t ValidateImage(const std::vector<uint8_t>& bytes, ProductInfo& product) {
        std::shared_ptr<const PackageImage> image;
        const int32_t result = ValidateHolding(bytes, product, &image, ValidatePackageImage);
        if (image != nullptr) {
            // The form of std::equal with four iterators compares lengths too, so an image that is
            // too short or too long fails.
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image->Bytes().begin(),
                                   image->Bytes().end()));
            EXPECT_EQ(image->Path(), dir_.File("pkg.bin"));
        }
        return result;
    }
    // The file read once through a small buffer: for an accepted package the digests an
    // image of it has, its bytes back from the file, and what it holds in memory.
    int32_t ValidateStream(const std::vector<uint8_t>& bytes, ProductInfo& product) {
        std::shared_ptr<const StreamedPackage> streamed;
        const int32_t result = ValidateHolding(bytes, product, &streamed, ValidatePackageStream);
        // A second, independent reading of the file that ValidateHolding wrote serves as the
        // reference for the CRC and the digest.
        const auto image = PackageImage::Read(dir_.File("pkg.bin"));
        if (streamed != nullptr && image != nullptr) {
            EXPECT_EQ(streamed->Size(), bytes.size());
            EXPECT_EQ(streamed->BodyCrc(), image->BodyCrc());
            EXPECT_EQ(streamed->Blake2b512(), image->Blake2b512());
            // Asks for one byte more than the file has. ReadAt must then return the true size,
            // which shows that it stops at the end; the spare byte is dropped before the contents
            // are compared.
            std::vector<uint8_t> back(bytes.size() + 1);
            EXPECT_EQ(streamed->ReadAt(0, back.data(), back.size()),
                      static_cast<int64_t>(bytes.size()));
            back.pop_back();
            EXPECT_EQ(back, bytes);
            // A master package whole: its module chain is judged from the bytes digested.
            const bool whole =
                product.family == kFamilyMaster || bytes.size() <= kEd25519MaxMessageBytes;
            // A package that is not a master and is larger than the Ed25519 message limit keeps
            // just its header in memory; any other accepted package is held whole. The family
            // tested here was filled in by the validation above.
            EXPECT_EQ(streamed->HeldBytes().size(), whole ? bytes.size() : FW_PKG_HEAD::kSize);
        }
        return result;
    }
    // Takes no path, so the verdict can rest on nothing but the bytes.
    int32_t ValidateMemory(const std::vector<uint8_t>& bytes, ProductInfo& product) {
        Said message;
        const int32_t result = ValidatePackage(MemoryPackage(bytes), product, &message);
        Record(message);
        return result;
    }
    // An empty Chinese text means that nothing was said. Both wordings are added together, so the
    // same index in the two lists is the same message, unless a test clears one of them.
    void Record(const Said& message) {
        if (!message.chinese.empty()) {
            messages_.push_back(message.chinese);
            englishMessages_.push_back(message.english);
        }
    }

    // Reads the log from its start on each call, with the time stamps taken off so that lines can
    // be compared for equality.
    std::vector<std::string> LogLines() {
        std::vector<std::string> out;
        for (const auto& l : test::ReadRunLog(dir_.File("log.txt")).lines) {
            out.push_back(WithoutStamp(l));
        }
        return out;
    }

    // Uses the same file name each time, so a later package in a test replaces the earlier one.
    int32_t Validate(const std::vector<uint8_t>& bytes, ProductInfo& product) {
        const std::string path = dir_.File("pkg.bin");
        WriteFile(path, bytes);
        return ValidateFile(path, product);
    }

    // Holds the log as well as the packages. TearDown runs before members are destroyed, so the
    // log is closed by the time this folder object goes.
    TempDir dir_;
    std::vector<std::string> messages_;         // in Chinese, as logs keep them
    std::vector<std::string> englishMessages_;  // as an English screen shows them
};

// A fixed pattern, so sizes and CRCs repeat from run to run. The bytes go 3, 10, 17 and on,
// wrapping at 256: index 36 gives 255 and index 37 gives 262 - 256 = 6. As 7 is odd, all 256
// values occur before the pattern repeats.
std::vector<uint8_t> Body(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return b;
}

// The full log of an accepted package, in order: the header size, then the line saying that the
// content check passed. Comparing whole lists also catches an extra line.
const std::vector<std::string> kAcceptedLog = {"FW_PKG_HEAD size = 48", "升级包文件内容检查通过!"};

TEST_F(ValidateTest, AcceptsMasterPackageWithFamilyDefaults) {
    ProductInfo p;
    // Set beforehand so that the check below proves acceptance clears it, and not merely that it
    // started out false.
    p.userBaud = true;
    // The rate argument 0 leaves the choice to the family, hence 38400 for communication and
    // 115200 for download below.
    const auto pkg = BuildMasterPackage("KA731", 0, Body(500), {{"app", 0, Body(2000)}});
    EXPECT_EQ(Validate(pkg, p), kPackageAccepted);
    EXPECT_EQ(p.productName, "KA731");
    EXPECT_EQ(p.family, 1);
    EXPECT_EQ(p.productLine, "KA905");
    EXPECT_EQ(p.model, "KA731");
    EXPECT_EQ(p.commBaud, 38400);
    EXPECT_EQ(p.downloadBaud, 115200);
    EXPECT_FALSE(p.userBaud);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(LogLines(), kAcceptedLog);
}

TEST_F(ValidateTest, AcceptsSlavePackageAndResetsDownloadRate) {
    ProductInfo p;
    // With no rate in the header, the old 460800 must not survive: acceptance puts the download
    // rate back to 115200.
    p.downloadBaud = 460800;  // chosen for an earlier package
    EXPECT_EQ(Validate(BuildSlavePackage("KC6E9", 0, Body(4096)), p), kPackageAccepted);
    EXPECT_EQ(p.family, 2);
    EXPECT_EQ(p.productLine, "TERNA");
    EXPECT_EQ(p.commBaud, 115200);
    EXPECT_EQ(p.downloadBaud, 115200);
    EXPECT_EQ(LogLines(), kAcceptedLog);
}

TEST_F(ValidateTest, CommBaudFromHeaderOverridesForEitherFamily) {
    for (const auto& pkg : {BuildSlavePackage("KC517", 460800, Body(10)),
                            BuildMasterPackage("KA842", 460800, Body(10), {{"m", 0, Body(10)}})}) {
        ProductInfo p;
        // Differs from both the header's 460800 and the default 115200, so the check below can
        // tell a rate left alone from one that was copied or reset. A rate in the header sets
        // commBaud and leaves downloadBaud as it was.
        p.downloadBaud = 230400;
        ASSERT_EQ(Validate(pkg, p), kPackageAccepted);
        EXPECT_EQ(p.commBaud, 460800);
        EXPECT_EQ(p.downloadBaud, 230400);
    }
}

TEST_F(ValidateTest, ChangedBodyByteIsAContentErrorWithBothCrcsLogged) {
    auto pkg = BuildSlavePackage("KC6E9", 0, Body(3000));
    // The stored CRC is what the log must show as the file's. Byte 100 lies beyond the 48-byte
    // header, so the change below hits the body at index 52 and leaves the stored value as it is.
    const uint32_t fileCrc = FW_PKG_HEAD::Parse(pkg.data()).FW_CRC;
    pkg[100] ^= 0x01;
    // The CRC covers what follows the header: 3048 - 48 = 3000 bytes, the same figure that the log
    // gives for both sizes.
    const uint32_t calc = Crc32(pkg.data() + 48, pkg.size() - 48);
    ProductInfo p;
    EXPECT_EQ(Validate(pkg, p), kPackageContentError);
    EXPECT_EQ(messages_, std::vector<std::string>{"升级包文件内容错误!"});
    char expected[200];
    std::snprintf(
        expected, sizeof expected,
        "升级包文件内容错误! File CRC = 0x%x, Calc CRC = 0x%x, FW_Size = 3000, Calc Size = 3000",
        fileCrc, calc);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"FW_PKG_HEAD size = 48", expected}));
    // The classification stays; the rates stay as they were.
    EXPECT_EQ(p.productName, "KC6E9");
    // The name is classified before the content is judged, so a damaged package still leaves its
    // family in the record, while the rates wait for acceptance.
    EXPECT_EQ(p.family, 2);
    EXPECT_EQ(p.commBaud, 0);
}

TEST_F(ValidateTest, AppendedByteShowsTheLargerCalculatedSize) {
    auto pkg = BuildSlavePackage("KC6E9", 0, Body(3000));
    // The header still says 3000 while 3001 bytes now follow it. The calculated size comes from
    // the file, which makes the mismatch visible in the log.
    pkg.push_back(0x55);
    ProductInfo p;
    EXPECT_EQ(Validate(pkg, p), kPackageContentError);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("FW_Size = 3000, Calc Size = 3001"), std::string::npos) << lines[1];
}

TEST_F(ValidateTest, UnsupportedNameIsRefusedBeforeAnyLogLine) {
    ProductInfo p;
    // A leftover from an earlier package. Refusing the name empties productName but leaves this
    // field alone, so after a refusal the record can mix old and new values and the result code
    // has to be checked first.
    p.productLine = "earlier";
    EXPECT_EQ(Validate(BuildSlavePackage("ZZ999", 0, Body(10)), p), kPackageUnsupported);
    EXPECT_EQ(messages_, std::vector<std::string>{"不支持的产品线名称:ZZ999"});
    EXPECT_EQ(p.productName, "");
    EXPECT_EQ(p.productLine, "earlier");
    EXPECT_TRUE(LogLines().empty());
}

// Every refusal has its English wording beside the Chinese one, for an English screen.
TEST_F(ValidateTest, RefusalsAreWordedInEnglishToo) {
    auto changed = BuildSlavePackage("KC6E9", 0, Body(300));
    changed[100] ^= 0x01;
    ProductInfo p;
    EXPECT_EQ(Validate(changed, p), kPackageContentError);
    EXPECT_EQ(Validate(BuildSlavePackage("ZZ999", 0, Body(10)), p), kPackageUnsupported);
    std::filesystem::create_directory(dir_.File("folder"));
    EXPECT_EQ(ValidateFile(dir_.File("folder"), p), kPackageNotRegularFile);
    // The list follows the order of the calls above, and the folder's message carries both its
    // path and the kind of thing it is.
    EXPECT_EQ(englishMessages_,
              (std::vector<std::string>{
                  "The package's content is damaged!", "Unsupported product line: ZZ999",
                  "The package is not a regular file: " + dir_.File("folder") + " (a directory)"}));
    EXPECT_EQ(messages_.size(), 3u);
}

TEST_F(ValidateTest, MissingFileIsSilent) {
    ProductInfo p;
    std::string reason;
    EXPECT_EQ(ValidateFile(dir_.File("nothing.bin"), p, &reason), kPackageCannotOpen);
    // The explanation goes to the caller through reason; the operator gets no message and the log
    // no line.
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(LogLines().empty());
}

#ifdef _WIN32
TEST_F(ValidateTest, WhatIsNotARegularFileIsRefusedBeforeAnythingIsRead) {
    std::filesystem::create_directory(dir_.File("folder"));
    const struct {
        std::string path;
        std::string names;
    } cases[] = {
        {dir_.File("folder"), "(目录, a directory)"},
        {"NUL", "(字符设备, a character device)"},
    };
    for (const auto& c : cases) {
        ProductInfo p;
        // Must survive the refusal, unlike with an unsupported name, which empties it: here there
        // is no header to take a name from.
        p.productName = "earlier";
        std::string reason;
        // The fixture collects messages for the whole test, so each row has to start from an empty
        // list to be compared with exactly one.
        messages_.clear();
        EXPECT_EQ(ValidateFile(c.path, p, &reason), kPackageNotRegularFile) << c.path;
        EXPECT_EQ(messages_, std::vector<std::string>{kMsgNotRegularFile + c.path + " " + c.names});
        EXPECT_EQ(p.productName, "earlier");
    }
    EXPECT_TRUE(LogLines().empty());
}
#else
TEST_F(ValidateTest, WhatIsNotARegularFileIsRefusedBeforeAnythingIsRead) {
    // A FIFO with no writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_.File("folder"));
    // The link is followed to decide the kind, so it is refused as a directory, yet the message
    // shows the link's own path, the one the operator gave.
    std::filesystem::create_directory_symlink(dir_.File("folder"), dir_.File("link"));
    const struct {
        std::string path;
        std::string names;
    } cases[] = {
        {dir_.File("fifo"), "(命名管道, a FIFO (named pipe))"},
        {dir_.File("folder"), "(目录, a directory)"},
        {dir_.File("link"), "(目录, a directory)"},
        {"/dev/zero", "(字符设备, a character device)"},
    };
    for (const auto& c : cases) {
        ProductInfo p;
        p.productName = "earlier";
        std::string reason;
        // Without this the second row would find the first row's message in the list as well.
        messages_.clear();
        EXPECT_EQ(ValidateFile(c.path, p, &reason), kPackageNotRegularFile) << c.path;
        EXPECT_EQ(messages_, std::vector<std::string>{kMsgNotRegularFile + c.path + " " + c.names});
        EXPECT_EQ(p.productName, "earlier");
    }
    EXPECT_TRUE(LogLines().empty());
}
#endif

TEST_F(ValidateTest, UnsupportedNameIsShownWithItsUnprintableBytesEscaped) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because the pointer from setlocale may refer to storage that the next
    // setlocale call overwrites. The locale belongs to the process, so it is put back at the end
    // for later tests.
    const std::string saved = old != nullptr ? old : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    auto pkg = BuildSlavePackage("KC6E9", 0, Body(16));
    // Terminal control sequences plus 0xff, which cannot occur in UTF-8. The expected text escapes
    // ESC, BEL and 0xff as \x1b, \x07 and \xff and leaves printable characters such as ]0;X alone,
    // so that showing the name cannot drive a terminal.
    const std::string raw = "\x1b]0;X\x07\x1b[2J\xff";
    // The name field is 32 bytes at offset 4. Clearing it first ends the 11 bytes of the new name
    // with a zero.
    std::memset(pkg.data() + 4, 0, 32);
    std::memcpy(pkg.data() + 4, raw.data(), raw.size());
    SealPackage(pkg);
    ProductInfo p;
    EXPECT_EQ(Validate(pkg, p), kPackageUnsupported);
    EXPECT_EQ(messages_, std::vector<std::string>{std::string(kMsgUnsupportedProduct) +
                                                  "\\x1b]0;X\\x07\\x1b[2J\\xff"});
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(ValidateTest, ShortHeadersAreRefusedAndFullNameFieldsRead) {
    // A 10-byte file whose name field is cut short, but would read as a valid name.
    std::vector<uint8_t> tiny = {0, 0, 0, 0, 'K', 'C', '6', 'E', '9', 0};
    ProductInfo p;
    // Any negative result counts as a refusal here, so the test does not depend on which code a
    // short header gets.
    EXPECT_LT(Validate(tiny, p), 0);

    // A name that fills all 32 bytes without a terminator is a 32-byte name, and the
    // field's end is where it stops (FW_Size follows it).
    for (const auto& [name, family] :
         {std::pair<std::string, int32_t>{"TERNA:" + std::string(26, 'X'), 2},
          {"KA905:" + std::string(26, 'Y'), 1},
          {"ZZ999" + std::string(27, 'Z'), 0}}) {
        auto pkg = BuildSlavePackage("KC6E9", 0, Body(64));
        // Each name is exactly 32 characters (6 + 26 or 5 + 27), so the copy fills the field and
        // brings no terminator. Reading past the field would add bytes of FW_Size to the name and
        // fail the comparisons below.
        std::memcpy(pkg.data() + 4, name.data(), 32);
        SealPackage(pkg);
        ProductInfo q;
        messages_.clear();
        // Family 0 in the table marks the name that must be refused.
        EXPECT_EQ(Validate(pkg, q), family == 0 ? kPackageUnsupported : kPackageAccepted) << name;
        EXPECT_EQ(q.family, family) << name;
        if (family != 0) {
            EXPECT_EQ(q.productName, name);
            // For a name with a line prefix, the model is what follows the colon: six characters
            // go, 26 stay. A plain name such as KA731 is its own model.
            EXPECT_EQ(q.model, name.substr(6));
        } else {
            EXPECT_EQ(messages_, std::vector<std::string>{kMsgUnsupportedProduct + name});
        }
    }

    // A header alone (no body) is complete: the CRC of nothing and a zero size pass.
    ProductInfo r;
    EXPECT_EQ(Validate(BuildSlavePackage("KC6E9", 0, {}), r), kPackageAccepted);
}

// A package checked from memory, read into an image or streamed, gets the verdict, the record, the
// messages and the run log lines that the same bytes get from a file.
TEST_F(ValidateTest, MemoryPackageIsJudgedAsTheSameFile) {
    auto changed = BuildSlavePackage("KC6E9", 0, Body(3000));
    changed[100] ^= 0x01;
    auto appended = BuildSlavePackage("KC517", 0, Body(3000));
    appended.push_back(0x55);
    // The two large bodies have 1,048,653 and 5,242,883 bytes. Both are odd, so reading in blocks
    // of a power of two larger than one ends with a partly filled block. The short and empty rows
    // cover input that has no complete header.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"master", BuildMasterPackage("KA731", 0, Body(500), {{"app", 0, Body(2000)}})},
        {"slave with its rate", BuildSlavePackage("KC626", 460800, Body(4096))},
        {"more than one CRC block", BuildSlavePackage("TERNA:X9", 0, Body((1 << 20) + 77))},
        {"more than the streaming buffer", BuildSlavePackage("KC6E9", 0, Body((5 << 20) + 3))},
        {"header alone", BuildSlavePackage("KC6E9", 0, {})},
        {"changed body byte", changed},
        {"appended byte", appended},
        {"unsupported name", BuildSlavePackage("ZZ999", 0, Body(10))},
        {"short header", {0, 0, 0, 0, 'K', 'C', '6', 'E', '9', 0}},
        {"empty", {}},
    };
    // All that one validation leaves behind, gathered so that the ways of reading can be compared
    // after the fixture's lists and log have been reused.
    struct Judgement {
        int32_t result;
        ProductInfo product;
        std::vector<std::string> messages;
        std::vector<std::string> log;
    };
    // Gives each run a clean start: no messages, a new log file and a new record. The log is
    // closed before its file is removed, since the name is opened again straight away and Windows
    // may refuse to delete an open file.
    auto judge = [this](auto validate) {
        messages_.clear();
        RunLog::Instance().Close();
        std::filesystem::remove(dir_.File("log.txt"));
        EXPECT_TRUE(RunLog::Instance().Open(dir_.File("log.txt"), false));
        Judgement j;
        // Lets the comparison see whether the rate was kept or reset: the row with 460800 in its
        // header keeps 230400, while an accepted row without a rate goes to 115200.
        j.product.downloadBaud = 230400;
        j.result = validate(j.product);
        j.messages = messages_;
        j.log = LogLines();
        return j;
    };
    for (const auto& [name, bytes] : cases) {
        // The plain file run is the reference for the other three. Each lambda must pass on the
        // record that judge gives it, because that is the one compared.
        const Judgement file = judge([&](ProductInfo& p) { return Validate(bytes, p); });
        const Judgement memory = judge([&](ProductInfo& p) { return ValidateMemory(bytes, p); });
        const Judgement imaged = judge([&](ProductInfo& p) { return ValidateImage(bytes, p); });
        const Judgement streamed = judge([&](ProductInfo& p) { return ValidateStream(bytes, p); });
        for (const Judgement* other : {&memory, &imaged, &streamed}) {
            // Names the way of reading in a failure, as the checks below are shared by all three.
            const char* how = other == &memory   ? " (memory)"
                              : other == &imaged ? " (image)"
                                                 : " (streamed)";
            EXPECT_EQ(other->result, file.result) << name << how;
            EXPECT_EQ(other->product.productName, file.product.productName) << name << how;
            EXPECT_EQ(other->product.family, file.product.family) << name << how;
            EXPECT_EQ(other->product.model, file.product.model) << name << how;
            EXPECT_EQ(other->product.commBaud, file.product.commBaud) << name << how;
            EXPECT_EQ(other->product.downloadBaud, file.product.downloadBaud) << name << how;
            EXPECT_EQ(other->messages, file.messages) << name << how;
            EXPECT_EQ(other->log, file.log) << name << how;
        }
    }
}

}  // namespace
}  // namespace qxv
