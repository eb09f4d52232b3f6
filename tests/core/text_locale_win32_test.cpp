// Narrow texts on Windows are in the ANSI code page. The Windows tests run with the
// Chinese one (936, GBK), as on the PCs the boards are upgraded from.

#include <gtest/gtest.h>
#include <windows.h>

#include "core/text.h"

namespace qxv {
namespace {

TEST(TextAnsiCodePage, ChineseTextDecodesAndEncodesThroughTheCodePage) {
    if (GetACP() != 936) {
        GTEST_SKIP() << "needs the Chinese ANSI code page 936, this one is " << GetACP();
    }
    const std::string gbk = "KC\xD0\xCD\xBA\xC5";  // "KC型号" in GBK
    EXPECT_EQ(DecodeLocaleText(gbk), "KC型号");
    bool ok = false;
    EXPECT_EQ(EncodeLocaleText("KC型号", &ok), gbk);
    EXPECT_TRUE(ok);
    EXPECT_EQ(EncodeLocaleText("型\xF0\x9F\x93\xA1", &ok), "\xD0\xCD?");  // no emoji in GBK
    EXPECT_FALSE(ok);
}

TEST(TextAnsiCodePage, BytesThatDoNotDecodeCostOnlyThemselves) {
    if (GetACP() != 936) {
        GTEST_SKIP() << "needs the Chinese ANSI code page 936, this one is " << GetACP();
    }
    // 0xFF is no character of GBK; 0xFE is a lead byte left without its trail byte.
    EXPECT_EQ(DecodeLocaleText(std::string("KC6E9\xFF\xFE", 7)), "KC6E9\uFFFD\uFFFD");
    EXPECT_EQ(DecodeLocaleText("\xFF\xD0\xCD"), "\uFFFD型");
    EXPECT_EQ(DisplayLocaleText("KC\x1b\xD0\xCD\xFF"), "KC\\x1b型\\xff");
}

TEST(TextAnsiCodePage, WhateverTheCodePageTheResultIsUtf8AndAsciiStays) {
    const std::string raw("KC6E9\x80\x81\xFE\xFF", 9);
    const std::string out = DecodeLocaleText(raw);
    EXPECT_EQ(out.substr(0, 5), "KC6E9");
    EXPECT_EQ(SanitizeUtf8(out), out);
    bool ok = false;
    EXPECT_EQ(EncodeLocaleText("KC6E9", &ok), "KC6E9");
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace qxv
