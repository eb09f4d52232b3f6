/*
 * Checks the text helpers on fixed inputs: UTF-8 to UTF-16, text to and from the charset of the
 * locale, fixed-width fields, escapes for display, and printf-style formatting. The locale tests
 * are built for POSIX only and switch the C locale of the whole process, so each one copies the
 * current name first and puts it back at its end. Bad bytes are expected as U+FFFD in decoded text
 * and as escapes in displayed text.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <clocale>

namespace qxv {
namespace {

TEST(Text, Utf8ToUtf16HandlesChineseAndSurrogatesAndBadBytes) {
    EXPECT_EQ(Utf8ToUtf16("升级A"), (std::u16string{0x5347, 0x7EA7, u'A'}));
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x93\xA1"), (std::u16string{0xD83D, 0xDCE1}));
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // 'b' would become part of the escape.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    // E5 opens a three-byte character; with two bytes there, each becomes a U+FFFD of its own.
    EXPECT_EQ(Utf8ToUtf16("\xE5\x8D"), (std::u16string{0xFFFD, 0xFFFD}));  // cut short
}

// The process locale decides on POSIX; on Windows the ANSI code page does
// (text_locale_win32_test.cpp).
#ifndef _WIN32
TEST(Text, DecodeLocaleTextNeverFailsOnBadBytes) {
    // A null locale only queries. The string returned may be overwritten by the next setlocale
    // call, hence the copy.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    for (const char* locale : {"C.UTF-8", "C"}) {
        std::setlocale(LC_ALL, locale);
        const std::string out = DecodeLocaleText(std::string("KC6E9\xFF\xFE", 7));
        EXPECT_EQ(out.substr(0, 5), "KC6E9") << locale;
        EXPECT_NE(out.find("\xEF\xBF\xBD"), std::string::npos) << locale;  // U+FFFD
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Text, EncodeLocaleTextFlagsWhatTheCharsetCannotHold) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    std::setlocale(LC_ALL, "C");  // ASCII only
    bool ok = true;
    EXPECT_EQ(EncodeLocaleText("KC6E9", &ok), "KC6E9");
    EXPECT_TRUE(ok);
    EncodeLocaleText("型号", &ok);
    EXPECT_FALSE(ok);
    std::setlocale(LC_ALL, saved.c_str());
}
#endif

TEST(Text, FieldTextStopsAtNulOrFieldEnd) {
    // The 'c' behind the NUL must not appear; the second field has no NUL, so only its length ends
    // it.
    const char field[4] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(FieldText(field, 4), "ab");
    const char full[3] = {'x', 'y', 'z'};
    EXPECT_EQ(FieldText(full, 3), "xyz");
}

TEST(Text, EscapeUnprintableShowsControlsAndBadBytesOnly) {
    // A control that decodes from two bytes is shown by its code point, while bytes that do not
    // decode are shown one by one.
    const struct {
        std::string in;
        std::string shown;
    } cases[] = {
        {"KC6E9", "KC6E9"},
        {"TERNA:型号 A\\B", "TERNA:型号 A\\B"},  // printable text and backslashes stay
        {"\x1b[31mRED\x1b[0m", "\\x1b[31mRED\\x1b[0m"},
        {std::string("a\0b\t\r\n\x7f", 7), "a\\x00b\\x09\\x0d\\x0a\\x7f"},
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},  // a C1 control, well encoded
        {"K\xff\xfe"
         "C",
         "K\\xff\\xfeC"},                  // not UTF-8 at all
        {"\xe5\x8d", "\\xe5\\x8d"},        // a character cut short
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // a real U+FFFD is printable
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeUnprintable(c.in), c.shown) << c.shown;
    }
}

#ifndef _WIN32
TEST(Text, DisplayLocaleTextEscapesWhatTheLocaleCannotDecode) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    const std::string raw = "KC\x1b\xe5\x9e\x8b";  // ESC, then a UTF-8 character
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(DisplayLocaleText(raw), "KC\\x1b型");
    std::setlocale(LC_ALL, "C");  // ASCII: the high bytes do not decode
    EXPECT_EQ(DisplayLocaleText(raw), "KC\\x1b\\xe5\\x9e\\x8b");
    std::setlocale(LC_ALL, saved.c_str());
}
#endif

TEST(Text, FormatGrowsPastAnyFixedBuffer) {
    const std::string big(5000, 'q');
    EXPECT_EQ(Format("<%s>%d", big.c_str(), 7), "<" + big + ">7");
}

}  // namespace
}  // namespace qxv
