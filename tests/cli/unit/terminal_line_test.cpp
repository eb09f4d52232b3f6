/*
 * Checks how upgrade messages are made fit for a terminal. The first test gives raw lines to the
 * text function alone; the second sends one through the view and line printer into a temporary
 * file and reads back what was written. Both expect line breaks as plain line feeds, and the
 * second adds the board's label when prefixes are on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/station_view.h"
#include "cli/terminal_target.h"

namespace qxv::cli {
namespace {

// Only the pair \r\n counts as a line break; a lone \r would let later text overwrite the line, so
// it is shown as \x0d. Valid UTF-8 stays as it is, while stray bytes such as \x9b are escaped.
TEST(TerminalLine, OutsideBytesAreEscapedAndLineBreaksBecomeLineFeeds) {
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {"2016-03-01 09:05:07:042 => 升级成功!\r\n", "2016-03-01 09:05:07:042 => 升级成功!\n"},
        {"开始下载模块ap\x1b]2;x\x07p ......\r\n", "开始下载模块ap\\x1b]2;x\\x07p ......\n"},
        {"board said \x9b\xff\r\n", "board said \\x9b\\xff\n"},
        {"two\r\nlines\r\n", "two\nlines\n"},
        {"=> \r\nUpdating done successfully!!!\r\n\r\n", "=> \nUpdating done successfully!!!\n\n"},
        {"a lone \r returns the cursor\r\n", "a lone \\x0d returns the cursor\n"},
        {"failed to open x\n\r\n", "failed to open x\n\n"},  // as the engine writes it
        {"no ending", "no ending\n"},
        {"\r\n", "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalLineText(c.line), c.shown) << c.shown;
    }
}

// With several boards each line carries its board's target; a line with nothing to show
// is left out instead of standing as a bare prefix. One board's lines come as they are.
TEST(TerminalLine, PrefixedLinesLeaveOutTheEmptyOnes) {
    UpgradeTarget target;
    target.label = "192.168.1.20:3453";
    StationBoard board;
    board.target = &target;
    const std::string line = "2026-03-01 09:05:21:102 => \r\nUpdating done successfully!!!\r\n\r\n";
    const struct {
        bool prefixed;
        const char* shown;
    } cases[] = {
        {true,
         "[192.168.1.20:3453] 2026-03-01 09:05:21:102 => \n"
         "[192.168.1.20:3453] Updating done successfully!!!\n"},
        {false, "2026-03-01 09:05:21:102 => \nUpdating done successfully!!!\n\n"},
    };
    for (const auto& c : cases) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        StationView view(out, nullptr);
        StationLines lines(view, false, c.prefixed);
        lines.Line(board, ShownLine::FromInfoLine(line));
        // A line that is only a break: with prefixes it must print nothing, without them one line
        // feed, which the comparison below adds.
        lines.Line(board, ShownLine::FromInfoLine("\r\n"));
        // The same stream was just written, and C requires a reposition or flush before it is
        // read.
        std::rewind(out);
        std::string shown;
        for (int ch; (ch = std::fgetc(out)) != EOF;) {
            shown += static_cast<char>(ch);
        }
        std::fclose(out);
        EXPECT_EQ(shown, std::string(c.shown) + (c.prefixed ? "" : "\n")) << c.prefixed;
    }
}

}  // namespace
}  // namespace qxv::cli
