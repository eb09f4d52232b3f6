#pragma once
// What both GUIs' upgrade windows show that is the same in every language (the words
// themselves come from the catalogue, core/text_catalogue.h).

namespace qxv {

// The line that starts every run after the first in the information box.
inline constexpr const char* kRunSeparatorLine = "────────────────────────────────────────";

}  // namespace qxv
