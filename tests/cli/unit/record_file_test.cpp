// The record file's locked append, on every system: one header however many tools append,
// whole lines, a file name in any script, and a refusal rather than a lost record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/file_path.h"
#include "session/board_record.h"
#include "support/temp_dir.h"

namespace qxv::cli {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

BoardRecord Record(const std::string& target) {
    BoardRecord r;
    r.target = target;
    r.package = "固件.pkg";
    r.verdict = "succeeded";
    r.failingLine = "a, \"quoted\" line\r\n";
    return r;
}

// Chinese and a character no ANSI code page holds: only a wide path names this file.
const std::string kName = "生产记录_\xF0\x9F\x93\xA1";

TEST(RecordFile, CsvGetsOneHeaderAndJsonLinesNoneWhateverTheFileIsNamed) {
    test::TempDir dir;
    // Names that differ in more than case: Windows would take .csv and .CSV for one file.
    const struct {
        std::string extension;
        size_t headerLines;
    } cases[] = {{"-1.csv", 1}, {"-2.CSV", 1}, {"-3.jsonl", 0}};
    for (const auto& c : cases) {
        const std::string path = dir.path().string() + "/" + kName + c.extension;
        RecordFile file(path);
        std::string error;
        ASSERT_TRUE(file.Append(Record("COM7"), &error)) << c.extension << ": " << error;
        ASSERT_TRUE(file.Append(Record("COM8"), &error)) << c.extension << ": " << error;

        const std::vector<std::string> lines = LinesOf(ReadAll(path));
        ASSERT_EQ(lines.size(), c.headerLines + 2) << c.extension;
        if (c.headerLines == 1) {
            EXPECT_EQ(lines[0], CsvRow(RecordColumns()));
            EXPECT_EQ(lines[1], RecordCsvRow(Record("COM7")));
            EXPECT_EQ(lines[2], RecordCsvRow(Record("COM8")));
        } else {
            EXPECT_EQ(lines[0], RecordJsonLine(Record("COM7")));
            EXPECT_EQ(lines[1], RecordJsonLine(Record("COM8")));
        }
    }
}

TEST(RecordFile, ToolsAppendingAtOnceWriteOneHeaderAndWholeLines) {
    test::TempDir dir;
    const std::string path = dir.path().string() + "/" + kName + ".csv";
    constexpr int kWriters = 4;
    constexpr int kRecords = 25;
    std::vector<std::thread> writers;
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kRecords; ++i) {
                std::string error;
                // A file object per record, as separate processes would have.
                failures[w] +=
                    RecordFile(path).Append(Record("board-" + std::to_string(w)), &error) ? 0 : 1;
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(failures[w], 0) << "writer " << w;
    }
    const std::vector<std::string> lines = LinesOf(ReadAll(path));
    ASSERT_EQ(lines.size(), 1u + kWriters * kRecords);
    EXPECT_EQ(lines[0], CsvRow(RecordColumns()));
    for (size_t i = 1; i < lines.size(); ++i) {
        bool whole = false;
        for (int w = 0; w < kWriters; ++w) {
            whole = whole || lines[i] == RecordCsvRow(Record("board-" + std::to_string(w)));
        }
        EXPECT_TRUE(whole) << "line " << i << ": " << lines[i];
    }
}

TEST(RecordFile, AFolderInTheWayIsRefusedWithTheReason) {
    test::TempDir dir;
    const std::string path = dir.path().string() + "/" + kName + ".csv";
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(path)));
    std::string error;
    EXPECT_FALSE(RecordFile(path).Append(Record("COM7"), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qxv::cli

namespace qxv::cli {
namespace {

// A line cut short by an earlier failure does not swallow the next record.
TEST(RecordFile, ALineCutShortBeforeIsEndedFirst) {
    test::TempDir dir;
    for (const char* extension : {".csv", ".jsonl"}) {
        const std::string path = dir.path().string() + "/cut" + extension;
        {
            std::ofstream out(PathFromUtf8(path), std::ios::binary);
            out << "2026-03-01T09:05:09.311+01:00,2026-03";  // no line end
        }
        std::string error;
        ASSERT_TRUE(RecordFile(path).Append(Record("COM7"), &error)) << error;
        const std::vector<std::string> lines = LinesOf(ReadAll(path));
        ASSERT_EQ(lines.size(), 2u) << extension;
        EXPECT_EQ(lines[1], std::string(extension) == ".csv" ? RecordCsvRow(Record("COM7"))
                                                             : RecordJsonLine(Record("COM7")));
    }
}

// Outside text that a spreadsheet would run as a formula stays text in the CSV record;
// the JSON Lines record keeps it exactly.
TEST(RecordFile, FormulasInOutsideTextStayText) {
    const struct {
        std::string field;
        std::string csv;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"plain-name", "plain-name"},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvRow({c.field}), c.csv) << c.field;
        BoardRecord r = Record("COM7");
        r.package = c.field;
        EXPECT_NE(RecordJsonLine(r).find(c.field == "\tx" ? "\\tx" : c.field.substr(0, 4)),
                  std::string::npos)
            << c.field;
    }
}

}  // namespace
}  // namespace qxv::cli

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qxv::cli {
namespace {

// A full disk in the middle of a record (a file size limit stands in for it): the record
// is refused and nothing of it stays, so the next record is whole.
TEST(RecordFile, ARecordCutShortByAFullDiskIsUndone) {
    test::TempDir dir;
    const std::string path = dir.path().string() + "/full.csv";
    std::string error;
    ASSERT_TRUE(RecordFile(path).Append(Record("COM7"), &error)) << error;
    const std::string before = ReadAll(path);
    BoardRecord big = Record("COM8");
    big.failingLine = std::string(4096, 'x');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + 100, before.size() + 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string childError;
        _exit(RecordFile(path).Append(big, &childError) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut record was reported as written";
    EXPECT_EQ(ReadAll(path), before);
    ASSERT_TRUE(RecordFile(path).Append(Record("COM9"), &error)) << error;
    EXPECT_EQ(ReadAll(path), before + RecordCsvRow(Record("COM9")) + "\n");
}

}  // namespace
}  // namespace qxv::cli
#endif
