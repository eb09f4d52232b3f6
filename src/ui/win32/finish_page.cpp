#include "ui/win32/finish_page.h"

#include "engines/config_summary.h"
#include "ui/win32/resource.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv {

CQX_Wizard_Finish::CQX_Wizard_Finish(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, IDD_WIZARD_FINISH) {}

void CQX_Wizard_Finish::DoDataExchange(bool save) {
    if (save) {
        summaryText = DlgItemTextUtf8(Handle(), IDC_SUMMARY);
    } else {
        SetDlgItemTextUtf8(Handle(), IDC_SUMMARY, summaryText);
    }
}

bool CQX_Wizard_Finish::OnSetActive() {
    summaryText.clear();
    const ProductInfo product = Sheet()->Product();
    summaryText = BuildConfigurationSummary(settings, product);
    UpdateData(false);
    return WizardPage::OnSetActive();
}

int CQX_Wizard_Finish::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

bool CQX_Wizard_Finish::OnWizardFinish() {
    WriteConfigurationLog(summaryText);
    return WizardPage::OnWizardFinish();
}

}  // namespace qxv
