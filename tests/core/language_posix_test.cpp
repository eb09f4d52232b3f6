#include <gtest/gtest.h>

#include "core/language.h"
#include "support/scoped_env.h"

namespace qxv {
namespace {

using test::ScopedEnv;

// The option first, then QXV_LANG, then the locale of messages; C, POSIX and nothing at
// all choose nothing (the program's default: Chinese on screen).
TEST(Language, IsChosenByOptionThenVariableThenLocale) {
    constexpr auto zh = Language::kChinese;
    constexpr auto en = Language::kEnglish;
    const struct {
        const char* option;
        const char* qxvLang;
        const char* lcAll;
        const char* lang;
        std::optional<Language> chosen;
    } cases[] = {
        {"", nullptr, nullptr, nullptr, std::nullopt},
        {"", nullptr, "C", "en_US.UTF-8", std::nullopt},  // LC_ALL outranks LANG
        {"", nullptr, "C.UTF-8", nullptr, std::nullopt},
        {"", nullptr, "POSIX", nullptr, std::nullopt},
        {"", nullptr, nullptr, "en_GB.UTF-8", en},
        {"", nullptr, nullptr, "zh_CN.UTF-8", zh},
        {"", nullptr, nullptr, "zh_TW", zh},
        {"", nullptr, nullptr, "de_DE.UTF-8", en},  // neither: English
        {"", nullptr, nullptr, "ca_ES.UTF-8", en},  // not the C locale
        {"", "zh", nullptr, "en_US.UTF-8", zh},
        {"", "EN", nullptr, "zh_CN.UTF-8", en},
        {"", "klingon", nullptr, "zh_CN.UTF-8", zh},      // passed over
        {"", "english", nullptr, nullptr, std::nullopt},  // "en" must be a word of its own
        {"en", "zh", "zh_CN.UTF-8", nullptr, en},
        {"zh", "en", "en_US.UTF-8", nullptr, zh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "option '" << c.option << "' QXV_LANG " << (c.qxvLang ? c.qxvLang : "-")
                     << " LC_ALL " << (c.lcAll ? c.lcAll : "-") << " LANG "
                     << (c.lang ? c.lang : "-"));
        const auto value = [](const char* v) {
            return v ? std::optional<std::string>(v) : std::nullopt;
        };
        ScopedEnv qxvLang("QXV_LANG", value(c.qxvLang));
        ScopedEnv lcAll("LC_ALL", value(c.lcAll));
        ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
        ScopedEnv lang("LANG", value(c.lang));
        EXPECT_EQ(ChosenLanguage(c.option), c.chosen);
        EXPECT_EQ(ChooseLanguage(c.option), c.chosen.value_or(zh));
    }
}

}  // namespace
}  // namespace qxv
