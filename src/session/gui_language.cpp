/*
 * Scans the arguments for both spellings of --lang and sets the display language from the result,
 * leaving an empty value to ChooseLanguage.
 */
#include "session/gui_language.h"

#include <string_view>

namespace qxv {

std::string LangArgument(std::span<const std::string> arguments) {
    constexpr std::string_view kOption = "--lang";
    std::string value;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A trailing --lang without a value is ignored and an earlier value kept. The '=' test
        // below keeps out longer words such as "--language".
        if (argument == kOption && i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (argument.starts_with(kOption) && argument.size() > kOption.size() &&
                   argument[kOption.size()] == '=') {
            value = argument.substr(kOption.size() + 1);
        }
    }
    return value;
}

Language SetGuiLanguage(std::span<const std::string> arguments) {
    const Language language = ChooseLanguage(LangArgument(arguments));
    SetDisplayLanguage(language);
    return language;
}

}  // namespace qxv
