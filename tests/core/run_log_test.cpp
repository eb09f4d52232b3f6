/*
 * Exercises the run log against real files in a temporary directory: file naming, byte format,
 * flushing, collisions, failed opens and concurrent writers. A test opens a RunLog on a path,
 * writes lines, then reads the file back, either as raw bytes where the encoding matters or
 * through ReadRunLog where only the text does. Open may settle on a numbered variant of the
 * requested path, so tests that collide on purpose ask FileName for the name actually taken. The
 * second argument of Open decides whether lines carry a time stamp, and expected lines differ
 * accordingly.
 */
#include "core/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::ReadFile;
using test::ReadRunLog;
using test::TempDir;

// Builds a time point from local calendar fields, so expected stamps and names hold in whatever
// time zone the tests run. mktime has only whole seconds, so the milliseconds are added
// afterwards.
std::chrono::system_clock::time_point LocalTimePoint(int y, int mo, int d, int h, int mi, int s,
                                                     int ms) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value makes mktime work out whether daylight saving applies; a fixed 0 could
    // shift the hour for summer dates.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// The 42 milliseconds must be padded to 042 in the stamp, while the file name stops at whole
// seconds. Two runs within one second therefore ask for the same name.
TEST(RunLogNames, StampAndFileNameUseLocalTime) {
    const auto t = LocalTimePoint(2016, 3, 1, 9, 5, 7, 42);
    EXPECT_EQ(FormatLogStamp(t), "2016-03-01 09:05:07:042");
    EXPECT_EQ(RunLogFileName(t), "QX_Vantorix_Log20160301090507.txt");
}

TEST(RunLog, WritesBomThenStampedUtf16LeLinesWithCrLf) {
    TempDir dir;
    const std::string path = dir.File("log.txt");
    RunLog log;
    ASSERT_TRUE(log.Open(path, true));
    log.WriteLine("QX_Vantorix 开始运行!");
    log.WriteLine("FW_PKG_HEAD size = 48");

    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    // The last four bytes are CR LF in UTF-16LE.
    ASSERT_GE(bytes.size(), 6u);
    // Six bytes are the mark (2) plus one line end (4), so this range exists and cannot overlap
    // the mark.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
              (std::vector<uint8_t>{0x0D, 0x00, 0x0A, 0x00}));

    // Kept in a named variable because the smatch below holds iterators into these strings;
    // matching against a temporary would leave them dangling.
    const auto contents = ReadRunLog(path);
    ASSERT_EQ(contents.lines.size(), 2u);
    const std::regex line(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} => (.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(contents.lines[0], m, line)) << contents.lines[0];
    EXPECT_EQ(m[1], "QX_Vantorix 开始运行!");
    ASSERT_TRUE(std::regex_match(contents.lines[1], m, line));
    EXPECT_EQ(m[1], "FW_PKG_HEAD size = 48");
}

TEST(RunLog, FlushesEveryLineAtOnce) {
    TempDir dir;
    const std::string path = dir.File("log.txt");
    RunLog log;
    ASSERT_TRUE(log.Open(path, false));
    log.WriteLine("a");
    // Still open: the bytes must already be in the file.
    EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{0xFF, 0xFE, 'a', 0, 0x0D, 0, 0x0A, 0}));
}

TEST(RunLog, IgnoresLinesWhenClosedAndKeepsAnEarlierLogOnReopen) {
    TempDir dir;
    const std::string path = dir.File("log.txt");
    RunLog log;
    log.WriteLine("before open");  // nothing to write to, nothing happens
    ASSERT_TRUE(log.Open(path, false));
    log.WriteLine("first run");
    log.Close();
    log.WriteLine("after close");
    EXPECT_EQ(ReadRunLog(path).lines, std::vector<std::string>{"first run"});

    ASSERT_TRUE(log.Open(path, false));  // the same name in the same second
    log.WriteLine("second run");
    log.Close();
    // Asked after Close, so the name has to outlive the open file.
    EXPECT_EQ(log.FileName(), dir.File("log_2.txt"));
    EXPECT_EQ(ReadRunLog(path).lines, std::vector<std::string>{"first run"});
    EXPECT_EQ(ReadRunLog(dir.File("log_2.txt")).lines, std::vector<std::string>{"second run"});
}

TEST(RunLog, RunsStartedInTheSameSecondGetNumberedNamesOfTheirOwn) {
    TempDir dir;
    const auto start = LocalTimePoint(2016, 3, 1, 9, 5, 7, 42);
    const std::string name = dir.File(RunLogFileName(start));
    // Two logs open at once under the same start time, as two processes would have them.
    RunLog first;
    RunLog second;
    ASSERT_TRUE(first.Open(dir.File(RunLogFileName(start)), true));
    // 42 ms plus 500 ms is 542 ms, still the same second, so both logs request an identical path
    // and the second must move on to _2.
    ASSERT_TRUE(
        second.Open(dir.File(RunLogFileName(start + std::chrono::milliseconds(500))), true));
    EXPECT_EQ(first.FileName(), dir.File("QX_Vantorix_Log20160301090507.txt"));
    EXPECT_EQ(second.FileName(), dir.File("QX_Vantorix_Log20160301090507_2.txt"));
    first.WriteLine("first");
    second.WriteLine("second");
    first.Close();
    second.Close();
    EXPECT_EQ(ReadRunLog(first.FileName()).lines.size(), 1u);
    EXPECT_EQ(test::WithoutStamp(ReadRunLog(second.FileName()).lines.at(0)), "second");

    // Many at the same moment: every one gets a file of its own, numbered on from 3.
    constexpr int kRuns = 8;
    // Filled completely before a thread starts: the threads hold references to the elements, which
    // a growing vector would invalidate.
    std::vector<std::unique_ptr<RunLog>> logs;
    for (int i = 0; i < kRuns; ++i) {
        logs.push_back(std::make_unique<RunLog>());
    }
    std::vector<std::thread> threads;
    for (auto& log : logs) {
        threads.emplace_back([&log, &name] { EXPECT_TRUE(log->Open(name, true)); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Which thread gets which number depends on scheduling, so only the set of names is checked:
    // eight distinct ones, numbered 3 to 10, since the plain name and _2 are taken above.
    std::set<std::string> names;
    for (auto& log : logs) {
        names.insert(log->FileName());
    }
    EXPECT_EQ(names.size(), size_t(kRuns));
    for (int n = 3; n < 3 + kRuns; ++n) {
        EXPECT_EQ(
            names.count(dir.File("QX_Vantorix_Log20160301090507_" + std::to_string(n) + ".txt")),
            1u)
            << n;
    }
}

TEST(RunLog, ADirectoryInTheWayIsNoLogAndNoReasonToNumber) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("log.txt"));
    RunLog log;
    EXPECT_FALSE(log.Open(dir.File("log.txt"), true));
    // The reason must be the directory itself; treating it as a name already taken would have
    // produced log_2.txt instead.
    EXPECT_EQ(log.LastError(), std::strerror(EISDIR));
    EXPECT_FALSE(std::filesystem::exists(dir.File("log_2.txt")));
}

TEST(RunLog, OpenInUnwritableDirectoryReportsTheReason) {
    TempDir dir;
    RunLog log;
    EXPECT_FALSE(log.Open(dir.File("missing/sub/log.txt"), true));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.LastError().empty());
    log.WriteLine("ignored");  // must not crash
}

// A board's tag can be as long as its link's name: the log's name is cut to what a file
// name holds, and tags that begin alike keep names of their own.
TEST(RunLogNames, LongTagsAreShortenedAndKeptApart) {
    TempDir dir;
    const auto t = LocalTimePoint(2016, 3, 1, 9, 5, 7, 0);
    // With 240 equal bytes in front, the two tags differ only in byte 241, beyond the cut. Their
    // shortened forms stay distinct only if what follows the cut depends on the whole tag.
    const std::string base(240, 'p');
    // Cut at 207 bytes, which falls inside 串 (bytes 206 to 208).
    const std::string wide = std::string(206, 'w') + "串口" + std::string(10, 'x');
    EXPECT_EQ(RunLogTag("ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(RunLogTag(std::string(kMaxRunLogTagBytes, 'x')),
              std::string(kMaxRunLogTagBytes, 'x'));
    std::set<std::string> names;
    for (const std::string& tag : {base + "1", base + "2", wide}) {
        const std::string tagged = RunLogTag(tag);
        EXPECT_LE(tagged.size(), kMaxRunLogTagBytes) << tagged;
        EXPECT_EQ(tagged.substr(0, 10), tag.substr(0, 10));
        EXPECT_NE(tagged.find('~'), std::string::npos);
        const std::string name = RunLogFileName(t, tag);
        // Leaves 5 bytes for a number suffix up to _9999 within the 255 bytes common file systems
        // allow, so the name itself may have at most 250.
        EXPECT_LE(name.size() + std::string("_9999").size(), 255u) << name;
        names.insert(name);
        // The system takes it, numbered too.
        RunLog first, second;
        EXPECT_TRUE(first.Open(dir.File(name), true)) << first.LastError();
        // Opening the same name again forces the numbered variant, which puts the longer name to
        // the file system as well.
        EXPECT_TRUE(second.Open(dir.File(name), true)) << second.LastError();
    }
    EXPECT_EQ(names.size(), 3u);
    // Whole UTF-8 sequences only: the cut comes before 串, not inside it.
    const std::string tagged = RunLogTag(wide);
    EXPECT_EQ(tagged.substr(0, tagged.find('~')), std::string(206, 'w'));
}

#ifndef _WIN32
// A disk too full for even the byte-order mark (here: a file size limit of 0) leaves no
// empty log behind.
TEST(RunLog, ALogThatCannotTakeItsFirstBytesIsNotLeftBehind) {
    TempDir dir;
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write exceeds the limit. Ignored, the write
    // fails with EFBIG instead, which is the error expected below.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the old limits keeps the hard limit, so the soft one can be raised again without
    // privileges.
    struct rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    RunLog log;
    // The result is only stored here, and checked after the limit and the handler are restored:
    // both apply to the whole process, and an early exit would leave later tests unable to write
    // files.
    const bool opened = log.Open(dir.File("log.txt"), true);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(opened);
    EXPECT_EQ(log.LastError(), std::strerror(EFBIG));
    EXPECT_FALSE(std::filesystem::exists(dir.File("log.txt")));
}
#endif

TEST(RunLog, DiscardRemovesTheFileItMade) {
    TempDir dir;
    RunLog log;
    // With no log opened yet there is nothing to remove, and Discard reports that with false.
    EXPECT_FALSE(log.Discard());
    ASSERT_TRUE(log.Open(dir.File("log.txt"), true));
    EXPECT_TRUE(log.Discard());
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.File("log.txt")));
}

TEST(RunLog, LinesFromSeveralThreadsStayWhole) {
    TempDir dir;
    const std::string path = dir.File("log.txt");
    RunLog log;
    ASSERT_TRUE(log.Open(path, true));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while threads run;
        // the log is shared by reference on purpose.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) {
                log.WriteLine("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    const auto lines = ReadRunLog(path).lines;
    // 4 threads times 200 lines. The count catches lost or split lines and the pattern catches
    // mixed ones; the order between threads is left open.
    ASSERT_EQ(lines.size(), 800u);
    const std::regex whole(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} => thread \d line \d+$)");
    for (const auto& l : lines) {
        EXPECT_TRUE(std::regex_match(l, whole)) << l;
    }
}

}  // namespace
}  // namespace qxv
