/*
 * Ties a property page's window to its C++ object and turns window messages into calls on virtual
 * hooks. The constructor stores the object's address in the page record; WM_INITDIALOG moves it to
 * the window's DWLP_USER slot, where later messages find it. The record and window hold a bare
 * pointer, so the object must outlive the sheet's run.
 */
#include "ui/win32/wizard_page.h"

#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::win32 {

WizardPage::WizardPage(CQX_Vantorix_Wizard_Sheet* sheet, int templateId, DWORD extraFlags)
    : sheet_(sheet), templateId_(templateId) {
    record_.dwSize = sizeof(record_);
    // No Help button on any page.
    record_.dwFlags = PSP_DEFAULT | extraFlags;
    record_.hInstance = GetModuleHandleW(nullptr);
    record_.pszTemplate = MAKEINTRESOURCEW(templateId);
    record_.pfnDlgProc = DialogProc;
    record_.lParam = reinterpret_cast<LPARAM>(this);
}

bool WizardPage::OnSetActive() {
    // WM_INITDIALOG has already loaded the controls, so reloading on the first entry would undo
    // what OnInitDialog changed in them.
    if (!firstSetActive_) {
        UpdateData(false);
    }
    firstSetActive_ = false;
    return true;
}

INT_PTR CALLBACK WizardPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        auto* page = reinterpret_cast<WizardPage*>(record->lParam);
        // The pointer and handle are set before the controls are filled, since filling them can
        // send WM_COMMAND back into this procedure.
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
        page->hwnd_ = hwnd;
        ApplyDialogTexts(hwnd, page->templateId_);
        page->UpdateData(false);
        return page->OnInitDialog() ? TRUE : FALSE;
    }
    auto* page = reinterpret_cast<WizardPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, while the slot is still null.
    if (page == nullptr) {
        return FALSE;
    }
    switch (message) {
        case WM_NOTIFY:
            // The sheet's notifications; a control's go to the page's other messages.
            if (page->OnNotify(*reinterpret_cast<const NMHDR*>(lParam)) != FALSE) {
                return TRUE;
            }
            break;
        case WM_COMMAND:
            page->OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NCDESTROY:
            page->hwnd_ = nullptr;
            return FALSE;
        default:
            break;
    }
    INT_PTR result = 0;
    if (!page->OnMessage(message, wParam, lParam, result)) {
        return FALSE;
    }
    // A colour request takes its brush as the procedure's own result; every other
    // message takes its result from the dialog's result slot.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        return result;
    }
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR WizardPage::OnNotify(const NMHDR& header) {
    LONG_PTR result = 0;
    switch (header.code) {
        case PSN_SETACTIVE:
            sheet_->PageActivated(this);
            // -1 refuses the activation, and the system moves on to another page.
            result = OnSetActive() ? 0 : -1;
            break;
        case PSN_WIZBACK:
            result = OnWizardBack();
            break;
        case PSN_WIZNEXT:
            result = OnWizardNext();
            break;
        case PSN_WIZFINISH:
            // Zero lets the sheet close.
            if (OnWizardFinish()) {
                sheet_->Finished();
            } else {
                // A nonzero answer keeps the wizard open.
                result = TRUE;
            }
            break;
        default:
            // The result slot stays untouched, and DialogProc offers the notification to
            // OnMessage.
            return FALSE;
    }
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace qxv::win32
