#pragma once
// Texts of windows and string resources as UTF-8, the program's own form of text.

#include <windows.h>

#include <string>
#include <string_view>

namespace qxv::win32 {

std::string WindowTextUtf8(HWND window);
void SetWindowTextUtf8(HWND window, std::string_view text);
std::string DlgItemTextUtf8(HWND dialog, int id);
void SetDlgItemTextUtf8(HWND dialog, int id, std::string_view text);

// A string resource of this program; empty when it does not load.
std::string LoadStringUtf8(unsigned id);

// Sets the texts of dialog's controls from the table of dialogId (session/dialog_texts.h)
// in the display language.
void ApplyDialogTexts(HWND dialog, int dialogId);

// True when the system's own texts (the wizard's buttons) are in the display language.
bool SystemSpeaksDisplayLanguage();

}  // namespace qxv::win32
