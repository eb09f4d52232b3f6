#include "core/text_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/said.h"
#include "core/shown_line.h"

namespace qxv {
namespace {

// The printf conversions of a format, in order ("%%" is none).
std::vector<std::string> Conversions(const std::string& format) {
    static const std::regex conversion(
        "%[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp%]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(format.begin(), format.end(), conversion);
         it != std::sregex_iterator(); ++it) {
        if (it->str() != "%%") {
            found.push_back(it->str());
        }
    }
    return found;
}

// Every English text takes the arguments its Chinese one takes, so a call that fills
// one fills the other; a text without arguments has no conversion at all, and every
// key is a distinct, stable word for scripts.
TEST(TextCatalogue, EveryEntryIsSoundInBothLanguages) {
    std::set<std::string> keys;
    size_t index = 0;
    for (const CatalogueEntry& e : CatalogueEntries()) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(static_cast<size_t>(e.id), index++);
        EXPECT_TRUE(std::regex_match(e.key, std::regex("[a-z0-9]+(-[a-z0-9]+)*")));
        EXPECT_TRUE(keys.insert(e.key).second) << "key used twice";
        ASSERT_NE(e.chinese, nullptr);
        ASSERT_NE(e.english, nullptr);
        EXPECT_STRNE(e.chinese, "");
        EXPECT_STRNE(e.english, "");
        EXPECT_EQ(Conversions(e.english), Conversions(e.chinese));
        // Percent signs are conversions only: every conversion is one of the list above.
        const std::string english = e.english;
        EXPECT_EQ(std::count(english.begin(), english.end(), '%'),
                  static_cast<std::ptrdiff_t>(Conversions(english).size()));
    }
    EXPECT_EQ(CatalogueText(TextId::kNone, Language::kEnglish), nullptr);
    EXPECT_STREQ(TextKey(TextId::kNone), "");
}

// The texts the run log has always had stay exactly as they were.
TEST(TextCatalogue, ChineseTextsAreTheRunLogsOwn) {
    EXPECT_STREQ(CatalogueText(TextId::kPortOpenFailed, Language::kChinese),
                 "打开串口:%s失败, 请重新选择串口 !");
    EXPECT_STREQ(CatalogueText(TextId::kUpgradeFailed, Language::kChinese), "升级失败!");
    EXPECT_STREQ(CatalogueText(TextId::kBoardWriting, Language::kChinese),
                 "板卡内部固件更新中,大概需要1-3分钟,请不要断电!");
}

TEST(TextCatalogue, SaidFormatsBothLanguagesAndShowsTheDisplayOne) {
    const Said said = Say(TextId::kPortOpened, "/dev/ttyS0");
    EXPECT_EQ(said.chinese, "打开串口:/dev/ttyS0成功!");
    EXPECT_EQ(said.english, "Serial port /dev/ttyS0 is open!");
    EXPECT_EQ(Say(TextId::kPackageMinutes, 3).english, "Sending the package takes about 3 min !");

    const Language before = DisplayLanguage();
    SetDisplayLanguage(Language::kEnglish);
    const ShownLine line{"2026-12-16 10:00:00:000", false, said};
    EXPECT_EQ(line.Line(), "2026-12-16 10:00:00:000 => Serial port /dev/ttyS0 is open!\r\n");
    EXPECT_EQ(line.Line(Language::kChinese),
              "2026-12-16 10:00:00:000 => 打开串口:/dev/ttyS0成功!\r\n");
    SetDisplayLanguage(before);

    // A finished line taken apart: stamp, kind and text.
    const ShownLine parsed = ShownLine::FromInfoLine("2026-12-16 10:00:00:000 .. text => x\r\n");
    EXPECT_EQ(parsed.stamp, "2026-12-16 10:00:00:000");
    EXPECT_TRUE(parsed.logOnly);
    EXPECT_EQ(parsed.said.chinese, "text => x");
    EXPECT_EQ(parsed.said.id, TextId::kNone);
}

}  // namespace
}  // namespace qxv
