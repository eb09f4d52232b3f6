/*
 * Asks for Chinese when the user's interface language is any Chinese variant, otherwise for
 * English, never for nothing.
 */
#include "core/language.h"

#include <windows.h>

namespace qxv {

std::optional<Language> SystemLanguage() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::kChinese
                                                                     : Language::kEnglish;
}

}  // namespace qxv
