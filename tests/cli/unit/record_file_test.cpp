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
