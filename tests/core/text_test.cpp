#include "core/text.h"

#include <gtest/gtest.h>

#include <clocale>

namespace qxv {
namespace {

TEST(Text, Utf8ToUtf16HandlesChineseAndSurrogatesAndBadBytes) {
    EXPECT_EQ(Utf8ToUtf16("升级A"), (std::u16string{0x5347, 0x7EA7, u'A'}));
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x93\xA1"), (std::u16string{0xD83D, 0xDCE1}));
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(Utf8ToUtf16("\xE5\x8D"), (std::u16string{0xFFFD, 0xFFFD}));  // cut short
}

TEST(Text, DecodeLocaleTextNeverFailsOnBadBytes) {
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

TEST(Text, FieldTextStopsAtNulOrFieldEnd) {
    const char field[4] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(FieldText(field, 4), "ab");
    const char full[3] = {'x', 'y', 'z'};
    EXPECT_EQ(FieldText(full, 3), "xyz");
}

TEST(Text, FormatGrowsPastAnyFixedBuffer) {
    const std::string big(5000, 'q');
    EXPECT_EQ(Format("<%s>%d", big.c_str(), 7), "<" + big + ">7");
}

}  // namespace
}  // namespace qxv
