#include <gtest/gtest.h>

#include <string>

#include "cli/terminal_target.h"

namespace qxv::cli {
namespace {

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

}  // namespace
}  // namespace qxv::cli
