// The run log on Windows: a UTF-8 name reaches the file system whole (a wide path), and
// the file is the same bytes as on Linux.

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "core/file_path.h"
#include "core/run_log.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

// Chinese and a character no ANSI code page holds: only a wide path names this folder.
const std::string kFolder = "升级日志_\xF0\x9F\x93\xA1";

TEST(RunLogWindows, OpensUnderAFolderNoCodePageCanNameAndWritesTheSameBytes) {
    test::TempDir dir;
    const std::string folder = dir.path().string() + "\\" + kFolder;
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
    const std::string path = folder + "\\QX_Vantorix_Log20160301090507.txt";

    RunLog log;
    ASSERT_TRUE(log.Open(path, false)) << log.LastError();
    log.WriteLine("QX_Vantorix 开始运行!");
    log.Close();

    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const std::u16string text = u"QX_Vantorix 开始运行!\r\n";
    std::vector<uint8_t> expected = {0xFF, 0xFE};
    for (char16_t unit : text) {
        expected.push_back(static_cast<uint8_t>(unit & 0xFF));
        expected.push_back(static_cast<uint8_t>(unit >> 8));
    }
    EXPECT_EQ(bytes, expected);

    // The same name again is never truncated: the next run numbers its own.
    ASSERT_TRUE(log.Open(path, false));
    log.Close();
    EXPECT_EQ(log.FileName(), folder + "\\QX_Vantorix_Log20160301090507_2.txt");
    EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(log.FileName())));
}

// Other processes may read and write the log while it is open, as on Linux.
TEST(RunLogWindows, OthersMayReadAndWriteTheOpenLog) {
    test::TempDir dir;
    const std::string path = dir.path().string() + "\\QX_Vantorix_Log20160301090507.txt";
    RunLog log;
    ASSERT_TRUE(log.Open(path, false)) << log.LastError();
    log.WriteLine("QX_Vantorix 开始运行!");
    const struct {
        const char* name;
        DWORD access;
    } cases[] = {{"read", GENERIC_READ}, {"write", GENERIC_WRITE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE other =
            CreateFileW(PathFromUtf8(path).c_str(), c.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
        if (other != INVALID_HANDLE_VALUE) {
            CloseHandle(other);
        }
    }
    log.Close();
}

TEST(RunLogWindows, AbsolutePathKeepsTheNameWhole) {
    const std::string absolute = AbsolutePath(kFolder + "\\pkg.bin");
    EXPECT_NE(absolute.find(":\\"), std::string::npos) << absolute;
    EXPECT_EQ(absolute.substr(absolute.size() - kFolder.size() - 8), kFolder + "\\pkg.bin");
}

}  // namespace
}  // namespace qxv
