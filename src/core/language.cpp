/*
 * Recognises language names by prefix and holds the process's display language in one atomic, so
 * one thread may read it while another sets it. Choosing and setting are separate: ChosenLanguage
 * only returns a result, and DisplayLanguage changes only through SetDisplayLanguage.
 */
#include "core/language.h"

#include <atomic>
#include <cstdlib>

namespace qxv {

namespace {

std::atomic<Language> displayLanguage{Language::kChinese};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The prefix must be lower case, since only the text's letters are folded: "EN-gb" matches "en"
// because '-' is no letter, "english" does not.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    // "en" alone or followed by a region, an encoding or a modifier, never "eng…".
    return text.size() == prefix.size() || !IsLetter(text[prefix.size()]);
}

}  // namespace

std::optional<Language> ParseLanguage(std::string_view text) {
    if (StartsWithNoCase(text, "zh")) {
        return Language::kChinese;
    }
    if (StartsWithNoCase(text, "en")) {
        return Language::kEnglish;
    }
    return std::nullopt;
}

std::optional<Language> LanguageOfLocale(std::string_view localeName) {
    // The prefix rule takes "C.UTF-8" here but not "ca_ES", which goes on to ParseLanguage, names
    // neither language and ends as English.
    if (localeName.empty() || localeName == "POSIX" || StartsWithNoCase(localeName, "c")) {
        return std::nullopt;
    }
    return ParseLanguage(localeName).value_or(Language::kEnglish);
}

std::optional<Language> ChosenLanguage(std::string_view option) {
    if (const auto chosen = ParseLanguage(option)) {
        return *chosen;
    }
    if (const char* env = std::getenv("QXV_LANG")) {
        if (const auto chosen = ParseLanguage(env)) {
            return *chosen;
        }
    }
    return SystemLanguage();
}

Language DisplayLanguage() {
    return displayLanguage.load();
}

void SetDisplayLanguage(Language language) {
    displayLanguage.store(language);
}

}  // namespace qxv
