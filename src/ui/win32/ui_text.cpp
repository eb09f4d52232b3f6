/*
 * Converts between the wide strings of the Windows calls and the program's UTF-8, for window
 * texts, dialog items and string resources. The dialog item functions look the control up and hand
 * over to the window ones.
 */
#include "ui/win32/ui_text.h"

#include "core/language.h"
#include "core/win32_text.h"
#include "session/dialog_texts.h"

namespace qxv::win32 {

std::string WindowTextUtf8(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    // One extra character for the terminator GetWindowTextW writes; the resize then cuts to what
    // was really copied, as the length asked for beforehand may be too large.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return WideToUtf8(text);
}

void SetWindowTextUtf8(HWND window, std::string_view text) {
    SetWindowTextW(window, Utf8ToWide(text).c_str());
}

std::string DlgItemTextUtf8(HWND dialog, int id) {
    return WindowTextUtf8(GetDlgItem(dialog, id));
}

void SetDlgItemTextUtf8(HWND dialog, int id, std::string_view text) {
    SetWindowTextUtf8(GetDlgItem(dialog, id), text);
}

std::string LoadStringUtf8(unsigned id) {
    // With a zero buffer size the call hands out a pointer into the resource itself.
    const wchar_t* text = nullptr;
    const int length =
        LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || text == nullptr) {
        return {};
    }
    // String resources carry no terminator, so the length must bound the view.
    return WideToUtf8(std::wstring_view(text, static_cast<size_t>(length)));
}

void ApplyDialogTexts(HWND dialog, int dialogId) {
    for (const ControlText& entry : TextsOfDialog(dialogId).controls) {
        if (HWND control = GetDlgItem(dialog, entry.control)) {
            SetWindowTextUtf8(control, DisplayText(entry.text));
        }
    }
}

bool SystemSpeaksDisplayLanguage() {
    // An undetermined system language counts as English.
    return SystemLanguage().value_or(Language::kEnglish) == DisplayLanguage();
}

}  // namespace qxv::win32
