/*
 * Shows the flow's summary text in an edit control, with the values lined up behind their labels.
 * Activation calls the flow's EnterSummary before summaryShown is copied into the control, and
 * each copy to the screen also resets the tab stop. Back goes to the sheet, and Finish runs the
 * flow's own ending before the base class handler.
 */
#include "ui/win32/finish_page.h"

#include <algorithm>
#include <string>

#include "core/win32_text.h"
#include "session/control_ids.h"
#include "session/summary_view.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::win32 {

CQX_Wizard_Finish::CQX_Wizard_Finish(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_SUMMARY) {}

void CQX_Wizard_Finish::DoDataExchange(bool save) {
    std::string& summaryText = Sheet()->Flow().summaryShown;
    if (save) {
        summaryText = DlgItemTextUtf8(Handle(), QXV_IDC_SUMMARY_TEXT);
    } else {
        SetDlgItemTextUtf8(Handle(), QXV_IDC_SUMMARY_TEXT, summaryText);
        AlignValues(summaryText);
    }
}

void CQX_Wizard_Finish::AlignValues(const std::string& summary) {
    // One tab stop past the longest label, in the dialog units the edit control counts.
    HWND edit = GetDlgItem(Handle(), QXV_IDC_SUMMARY_TEXT);
    HDC dc = GetDC(edit);
    // A fresh device context carries the system font, so the control's own font has to be selected
    // before the labels are measured.
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::string& label : SummaryLabels(summary)) {
        const std::wstring text = Utf8ToWide(label + "  ");
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, previous);
    ReleaseDC(edit, dc);
    // Four horizontal dialog units become pixels here, which lets MulDiv turn the measured width
    // back into units: 150 pixels with unit.right at 6 give a stop at 100.
    RECT unit{0, 0, 4, 8};
    MapDialogRect(Handle(), &unit);
    if (unit.right > 0) {
        int stop = MulDiv(widest, 4, unit.right);
        SendMessageW(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
        InvalidateRect(edit, nullptr, TRUE);
    }
}

bool CQX_Wizard_Finish::OnSetActive() {
    Sheet()->Flow().EnterSummary();
    UpdateData(false);
    return WizardPage::OnSetActive();
}

int CQX_Wizard_Finish::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

bool CQX_Wizard_Finish::OnWizardFinish() {
    Sheet()->Flow().Finish();
    return WizardPage::OnWizardFinish();
}

}  // namespace qxv::win32
