/*
 * Runs the About box modally from its dialog template. The run log text travels as a pointer
 * through the dialog's creation parameter and is read once, while the box is being set up.
 */
#include "ui/win32/about_dialog.h"

#include "session/control_ids.h"
#include "session/window_view.h"
#include "ui/win32/ui_text.h"

namespace qxv::win32 {

namespace {

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            ApplyDialogTexts(dialog, QXV_IDD_ABOUTBOX);
            SetWindowTextUtf8(dialog, AboutCaption());
            // The pointer refers to the caller's string, which outlives this use because
            // DialogBoxParamW returns after the box has closed.
            SetDlgItemTextUtf8(dialog, QXV_IDC_ABOUT_RUN_LOG,
                               *reinterpret_cast<const std::string*>(lParam));
            return TRUE;
        case WM_COMMAND:
            // IDCANCEL also covers Esc and the title bar's close button.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

INT_PTR CAboutDlg::DoModal(HWND owner, const std::string& runLogText) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(QXV_IDD_ABOUTBOX), owner,
                           AboutProc, reinterpret_cast<LPARAM>(&runLogText));
}

}  // namespace qxv::win32
