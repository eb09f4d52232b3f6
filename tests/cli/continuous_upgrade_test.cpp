// qx-vantorix-cli upgrade --continuous end to end: boards plugged in turn behind one port
// name (each a new pseudo-terminal behind the same link, as an adapter re-plugged with
// the next board), each upgraded without a restart of the tool, until Ctrl-C.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_child.h"
#include "package/package_builder.h"
#include "sim/slave_board.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::CliChild;
using Json = nlohmann::json;
using Texts = std::vector<std::string>;

bool StartsWith(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

// Reads events until one matches; every event read is kept in seen.
bool ReadUntil(CliChild& cli, std::vector<Json>& seen, const std::function<bool(const Json&)>& is) {
    for (std::string line; cli.ReadLine(&line);) {
        seen.push_back(Json::parse(line));
        if (is(seen.back())) {
            return true;
        }
    }
    return false;
}

std::function<bool(const Json&)> WaitEvent(const std::string& waiting) {
    return [waiting](const Json& e) { return e["event"] == "wait" && e["waiting"] == waiting; };
}

// The CSV record's rows, split at commas (the fields checked hold none).
std::vector<Texts> CsvRows(const std::string& path) {
    std::vector<Texts> rows;
    const std::vector<uint8_t> bytes = test::ReadFile(path);
    std::string text(bytes.begin(), bytes.end());
    size_t from = 0;
    while (from < text.size()) {
        const size_t lf = text.find('\n', from);
        std::string line = text.substr(from, lf - from);
        Texts fields;
        size_t at = 0;
        for (size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1) {
            fields.push_back(line.substr(at, comma - at));
        }
        fields.push_back(line.substr(at));
        rows.push_back(fields);
        from = lf == std::string::npos ? text.size() : lf + 1;
    }
    return rows;
}

// Three boards in turn on one link: three upgrades, three run logs, three succeeded rows;
// the waits between them are no failures; Ctrl-C ends the waiting slot with 130.
TEST(ContinuousUpgrade, ThreeBoardsInTurnOnOneLinkThenCtrlC) {
    test::TempDir dir;
    std::vector<uint8_t> image(20000);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    const std::vector<uint8_t> package = BuildSlavePackage("TERNA:N20", 0, image);
    test::WriteFile(dir.File("fw.pkg"), package);
    const std::string link = dir.File("ttyQX1");
    SlaveBoardOptions options;
    options.flashMs = 50;
    options.expectedImage = package;
    auto plugIn = [&] {
        auto board = SlaveBoard::Open(options, link);
        EXPECT_TRUE(board);
        board->Start();
        return board;
    };

    std::unique_ptr<SlaveBoard> board = plugIn();
    CliChild cli(dir.path().string(), {"upgrade", "fw.pkg", "--port", link, "--auto-restart",
                                       "--continuous", "--json", "--report", "line.csv"});
    std::vector<Json> events;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("board " + std::to_string(n));
        ASSERT_TRUE(ReadUntil(cli, events, [](const Json& e) { return e["event"] == "end"; }));
        EXPECT_EQ(events.back()["verdict"], "succeeded") << events.back().dump();
        // Still there after its success: it is not taken for the next board.
        ASSERT_TRUE(ReadUntil(cli, events, WaitEvent("removal")));
        EXPECT_EQ(events.back()["boards_done"], n);
        EXPECT_EQ(events.back()["boards_failed"], 0);
        EXPECT_EQ(events.back()["station_done"], n);
        EXPECT_TRUE(board->ImageReceived());
        EXPECT_EQ(board->Boots(), 1);
        board.reset();  // unplugged: the device and the link go
        ASSERT_TRUE(ReadUntil(cli, events, WaitEvent("next-board")));
        if (n < 3) {
            board = plugIn();
        }
    }
    cli.Signal(SIGINT);
    for (const std::string& line : cli.ReadRest()) {
        events.push_back(Json::parse(line));
    }
    EXPECT_EQ(cli.Wait(), 130) << cli.Err();

    int starts = 0;
    int ends = 0;
    for (const Json& e : events) {
        starts += e["event"] == "start" ? 1 : 0;
        ends += e["event"] == "end" ? 1 : 0;
        if (e["event"] == "end") {
            EXPECT_EQ(e["verdict"], "succeeded") << "a wait ended as a board: " << e.dump();
        }
    }
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(starts, 3);

    Texts logFiles;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (StartsWith(name, "QX_Vantorix_Log")) {
            logFiles.push_back(name);
            const auto lines = test::ReadRunLog(entry.path().string()).lines;
            ASSERT_FALSE(lines.empty()) << name;
            bool upgraded = false;
            for (const std::string& line : lines) {
                upgraded = upgraded || test::WithoutStamp(line) == "板卡升级成功!";
            }
            EXPECT_TRUE(upgraded) << name;
            EXPECT_EQ(test::WithoutStamp(lines.back()), "QX_Vantorix 运行结束!") << name;
        }
    }
    EXPECT_EQ(logFiles.size(), 3u);

    const std::vector<Texts> rows = CsvRows(dir.File("line.csv"));
    ASSERT_EQ(rows.size(), 4u);  // the header and one row per board
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_GT(rows[i].size(), 12u);
        EXPECT_EQ(rows[i][12], "succeeded");
    }
    EXPECT_NE(cli.Err().find("all slots: 3 done, 0 failed"), std::string::npos) << cli.Err();
}

// SIGTERM while a board of a continuous run is in its transfer: that board takes its
// failure ending (stopped, its record row), its slot does not wait for another, and the
// run ends with 143.
TEST(ContinuousUpgrade, SigtermEndsARunningBoardThroughItsFailureEnding) {
    test::TempDir dir;
    std::vector<uint8_t> image(300 * 1024);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 5 + 1);
    }
    test::WriteFile(dir.File("fw.pkg"), BuildSlavePackage("TERNA:N20", 0, image));
    SlaveBoardOptions options;
    options.blockDelayMs = 50;  // a transfer of many seconds: the signal comes in it
    auto board = SlaveBoard::Open(options, dir.File("ttyQX1"));
    ASSERT_TRUE(board);
    board->Start();
    CliChild cli(dir.path().string(),
                 {"upgrade", "fw.pkg", "--port", dir.File("ttyQX1"), "--auto-restart",
                  "--continuous", "--json", "--report", "line.csv"});
    std::vector<Json> events;
    ASSERT_TRUE(ReadUntil(cli, events, [](const Json& e) {
        return e["event"] == "progress" && e["bytes_done"] > 0;
    }));
    cli.Signal(SIGTERM);
    for (const std::string& line : cli.ReadRest()) {
        events.push_back(Json::parse(line));
    }
    EXPECT_EQ(cli.Wait(), 143) << cli.Err();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["verdict"], "stopped");
    for (const Json& e : events) {
        EXPECT_NE(e["event"], "wait") << e.dump();
    }
    const std::vector<Texts> rows = CsvRows(dir.File("line.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][12], "stopped");
    EXPECT_NE(cli.Err().find("all slots: 0 done, 1 failed"), std::string::npos) << cli.Err();
}

}  // namespace
}  // namespace qxv
