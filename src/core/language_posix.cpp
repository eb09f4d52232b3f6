#include "core/language.h"

#include <cstdlib>

namespace qxv {

std::optional<Language> SystemLanguage() {
    // The locale of messages, as setlocale would find it.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return LanguageOfLocale(value);
        }
    }
    return std::nullopt;
}

}  // namespace qxv
