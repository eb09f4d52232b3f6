#include "ui/win32/finish_page.h"

#include "session/control_ids.h"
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
