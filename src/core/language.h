#pragma once
// The language the program shows its texts in. The run log, the records and the JSON
// events always keep the Chinese texts; only what a person reads on screen follows the
// display language.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qxv {

enum class Language : uint8_t { kChinese, kEnglish };

// "zh" or "en" (any case; "zh_CN", "en-GB" and the like too); nothing for anything else.
std::optional<Language> ParseLanguage(std::string_view text);

// The language a locale name asks for: English for en*, Chinese for zh*, nothing for C,
// POSIX and an empty name; English for every other language (an operator who reads
// neither is more likely to read English).
std::optional<Language> LanguageOfLocale(std::string_view localeName);

// The language asked for by, in this order: the --lang option's value (empty: not
// given), QXV_LANG, then the system (SystemLanguage). A value that names no language is
// passed over; nothing when none of them asks for one.
std::optional<Language> ChosenLanguage(std::string_view option);
// The display language: the one chosen, else Chinese.
inline Language ChooseLanguage(std::string_view option) {
    return ChosenLanguage(option).value_or(Language::kChinese);
}

// What the system asks for: on POSIX systems the locale of messages (LC_ALL,
// LC_MESSAGES, LANG; nothing under C or POSIX); on Windows the user's interface
// language.
std::optional<Language> SystemLanguage();

// The process's display language; Chinese until set.
Language DisplayLanguage();
void SetDisplayLanguage(Language language);

// A face's own short text in both languages (one outside the text catalogue), as a
// constant: {"升级成功", "Upgraded"}.
struct BothLanguages {
    const char* chinese;
    const char* english;
    const char* In(Language language) const {
        return language == Language::kEnglish ? english : chinese;
    }
    // In the display language.
    const char* Shown() const { return In(DisplayLanguage()); }
};

}  // namespace qxv
