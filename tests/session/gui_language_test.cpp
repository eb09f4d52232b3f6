/*
 * Tests how the GUI settles its display language: LangArgument extracts the value from the
 * arguments, and SetGuiLanguage weighs it against the environment, returning the choice and
 * storing it for DisplayLanguage.
 */
#include "session/gui_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace qxv {
namespace {

TEST(GuiLanguage, LangArgumentInEitherSpellingTheLastOneCounting) {
    // A trailing --lang without a value gives an empty string, as do longer words that merely
    // begin with --lang.
    const struct {
        std::vector<std::string> arguments;
        std::string value;
    } cases[] = {
        {{"qx-vantorix"}, ""},
        {{"qx-vantorix", "--lang", "en"}, "en"},
        {{"qx-vantorix", "--lang=zh_CN"}, "zh_CN"},
        {{"qx-vantorix", "--lang"}, ""},
        {{"qx-vantorix", "--lang", "en", "--lang=zh"}, "zh"},
        {{"qx-vantorix", "--language=en", "--langen"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LangArgument(c.arguments), c.value) << c.arguments.back();
    }
}

TEST(GuiLanguage, ArgumentBeforeEnvironmentBeforeSystem) {
    test::ScopedEnv lang{"QXV_LANG", "en"};
    test::ScopedEnv locale{"LC_ALL", "zh_CN.UTF-8"};
    EXPECT_EQ(SetGuiLanguage(std::vector<std::string>{"qx-vantorix"}), Language::kEnglish);
    EXPECT_EQ(DisplayLanguage(), Language::kEnglish);
    EXPECT_EQ(SetGuiLanguage(std::vector<std::string>{"qx-vantorix", "--lang", "zh"}),
              Language::kChinese);
    EXPECT_EQ(DisplayLanguage(), Language::kChinese);
    {
        // With QXV_LANG unset, LC_ALL decides: first the outer zh_CN, then en_GB.
        test::ScopedEnv noLang{"QXV_LANG", std::nullopt};
        EXPECT_EQ(SetGuiLanguage(std::vector<std::string>{"qx-vantorix"}), Language::kChinese);
        test::ScopedEnv english{"LC_ALL", "en_GB.UTF-8"};
        EXPECT_EQ(SetGuiLanguage(std::vector<std::string>{"qx-vantorix"}), Language::kEnglish);
    }
    // The stored language would otherwise carry over into later tests.
    SetDisplayLanguage(Language::kChinese);
}

}  // namespace
}  // namespace qxv
