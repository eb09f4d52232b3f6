/*
 * Applies one ChosenLanguage result to both language settings, and keeps the notes language in an
 * atomic so that other threads can read it.
 */
#include "cli/screen_language.h"

#include <atomic>

namespace qxv::cli {

namespace {

std::atomic<Language> notesLanguage{Language::kEnglish};

}  // namespace

void SetScreenLanguages(std::string_view option) {
    const std::optional<Language> chosen = ChosenLanguage(option);
    SetDisplayLanguage(chosen.value_or(Language::kChinese));
    notesLanguage = chosen.value_or(Language::kEnglish);
}

Language NotesLanguage() {
    return notesLanguage.load();
}

}  // namespace qxv::cli
