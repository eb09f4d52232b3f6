#pragma once
// A text of the catalogue with its arguments filled in, in both languages: the run log
// takes the Chinese one, the screen the display language's.

#include <string>
#include <type_traits>
#include <utility>

#include "core/text.h"
#include "core/text_catalogue.h"

namespace qxv {

struct Said {
    TextId id = TextId::kNone;
    std::string chinese;
    std::string english;

    // A text outside the catalogue: the same in every language.
    static Said Plain(std::string text) {
        Said said;
        said.chinese = text;
        said.english = std::move(text);
        return said;
    }
    const std::string& In(Language language) const {
        return language == Language::kEnglish ? english : chinese;
    }
    const std::string& Shown() const { return In(DisplayLanguage()); }
};

// The catalogue's text id, formatted in both languages with the same arguments.
template <typename... Args>
Said Say(TextId id, Args... args) {
    static_assert(((std::is_arithmetic_v<Args> || std::is_pointer_v<Args>)&&...),
                  "printf arguments: numbers and C strings (.c_str())");
    Said said;
    said.id = id;
    if constexpr (sizeof...(Args) == 0) {
        said.chinese = CatalogueText(id, Language::kChinese);
        said.english = CatalogueText(id, Language::kEnglish);
    } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        said.chinese = Format(CatalogueText(id, Language::kChinese), args...);
        said.english = Format(CatalogueText(id, Language::kEnglish), args...);
#pragma GCC diagnostic pop
    }
    return said;
}

}  // namespace qxv
