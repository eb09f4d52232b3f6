#pragma once
// The languages of what the tool shows: the engines' lines follow the display language
// (Chinese unless English is asked for); the tool's own notes on standard error are
// English unless Chinese is asked for, as they were before the tool spoke Chinese in them.

#include <string_view>

#include "core/language.h"

namespace qxv::cli {

// Sets both from the --lang value (empty: not given), QXV_LANG and the locale.
void SetScreenLanguages(std::string_view option);

// The language of the tool's own notes.
Language NotesLanguage();

}  // namespace qxv::cli
