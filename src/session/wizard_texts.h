#pragma once
// The wizard sheet's titles that are the same in every language, for every face. Its
// captions and buttons come from the catalogue (dialog_texts.h: kIdWizardSheet).

namespace qxv {

inline constexpr const char* kWizardTitle = "Quellis RVK Vantorix Tools";
inline constexpr const char* kPageCaption = "QX_Vantorix";

}  // namespace qxv
