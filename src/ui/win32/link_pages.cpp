#include "ui/win32/link_pages.h"

#include "ui/win32/resource.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv {

CQX_DataLink_Type::CQX_DataLink_Type(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, IDD_DATALINK_TYPE) {}

void CQX_DataLink_Type::DoDataExchange(bool save) {
    // The radio group's index: 0 for TCP (1011), 1 for COM (1020).
    HWND page = Handle();
    if (save) {
        linkType = IsDlgButtonChecked(page, IDC_RADIO_TCP) == BST_CHECKED   ? 0
                   : IsDlgButtonChecked(page, IDC_RADIO_COM) == BST_CHECKED ? 1
                                                                            : -1;
        return;
    }
    CheckDlgButton(page, IDC_RADIO_TCP, linkType == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_RADIO_COM, linkType == 1 ? BST_CHECKED : BST_UNCHECKED);
}

bool CQX_DataLink_Type::OnSetActive() {
    Sheet()->PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    UpdateData(false);
    WizardPage::OnSetActive();
    return true;
}

int CQX_DataLink_Type::OnWizardNext() {
    UpdateData(true);
    Sheet()->Navigate(kBtnNext);
    return -1;
}

CQX_Network_Config::CQX_Network_Config(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, IDD_NETWORK_CONFIG) {}

void CQX_Network_Config::DoDataExchange(bool save) {
    HWND page = Handle();
    if (save) {
        receiverPort = DlgItemTextUtf8(page, IDC_TCP_PORT);
        rebootAfterUpgrade = static_cast<int32_t>(IsDlgButtonChecked(page, IDC_REBOOT_AFTER));
    } else {
        SetDlgItemTextUtf8(page, IDC_TCP_PORT, receiverPort);
        CheckDlgButton(page, IDC_REBOOT_AFTER, static_cast<UINT>(rebootAfterUpgrade));
    }
}

int CQX_Network_Config::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

int CQX_Network_Config::OnWizardNext() {
    UpdateData(true);
    receiverIp = DlgItemTextUtf8(Handle(), IDC_IPADDRESS);
    Sheet()->Navigate(kBtnNext);
    return -1;
}

bool CQX_Network_Config::OnWizardFinish() {
    UpdateData(true);
    receiverIp = DlgItemTextUtf8(Handle(), IDC_IPADDRESS);
    return WizardPage::OnWizardFinish();
}

}  // namespace qxv
