#pragma once
// The display language of a GUI program, chosen before its first window is built: the
// --lang argument, else QXV_LANG, else the system's language, else Chinese.

#include <span>
#include <string>

#include "core/language.h"

namespace qxv {

// The value of --lang among a program's arguments ("--lang en" or "--lang=en"; the last
// one counts); empty when it is not given.
std::string LangArgument(std::span<const std::string> arguments);

// Chooses the display language from the arguments, QXV_LANG and the system, sets it and
// returns it.
Language SetGuiLanguage(std::span<const std::string> arguments);

}  // namespace qxv
