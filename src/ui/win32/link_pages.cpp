/*
 * Lets the operator choose the link type and, for a network link, one or several receiver
 * addresses. Both pages keep their values in the sheet's flow: entries are copied there before
 * Navigate is called, so the flow decides on what is on the screen. The address control is outside
 * DoDataExchange and has its own ReadAddress, which must run next to UpdateData wherever the page
 * is left forwards.
 */
#include "ui/win32/link_pages.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/message_box.h"
#include "core/win32_text.h"
#include "session/control_ids.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::win32 {

CQX_DataLink_Type::CQX_DataLink_Type(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_LINK_TYPE) {}

void CQX_DataLink_Type::DoDataExchange(bool save) {
    // The radio group's index: 0 for TCP (1011), 1 for COM (1020), -1 for neither.
    HWND page = Handle();
    Link& linkType = Sheet()->Flow().linkType;
    if (save) {
        linkType = IsDlgButtonChecked(page, QXV_IDC_LINK_TCP) == BST_CHECKED   ? Link::kTcp
                   : IsDlgButtonChecked(page, QXV_IDC_LINK_COM) == BST_CHECKED ? Link::kCom
                                                                               : Link::kNone;
        return;
    }
    CheckDlgButton(page, QXV_IDC_LINK_TCP, linkType == Link::kTcp ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, QXV_IDC_LINK_COM, linkType == Link::kCom ? BST_CHECKED : BST_UNCHECKED);
}

bool CQX_DataLink_Type::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageLinkType, false));
    UpdateData(false);
    WizardPage::OnSetActive();
    return true;
}

int CQX_DataLink_Type::OnWizardNext() {
    // The choice must reach the flow before Navigate, which would otherwise work with the link
    // type stored earlier.
    UpdateData(true);
    Sheet()->Navigate(kBtnNext);
    return -1;
}

CQX_Network_Config::CQX_Network_Config(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_NETWORK) {}

void CQX_Network_Config::DoDataExchange(bool save) {
    HWND page = Handle();
    WizardFlow& flow = Sheet()->Flow();
    if (save) {
        flow.receiverPort = DlgItemTextUtf8(page, QXV_IDC_RECEIVER_PORT);
        flow.rebootAfterUpgrade = IsDlgButtonChecked(page, QXV_IDC_REBOOT) == BST_CHECKED;
    } else {
        SetDlgItemTextUtf8(page, QXV_IDC_RECEIVER_PORT, flow.receiverPort);
        CheckDlgButton(page, QXV_IDC_REBOOT, flow.rebootAfterUpgrade ? BST_CHECKED : BST_UNCHECKED);
    }
}

bool CQX_Network_Config::OnInitDialog() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    char rest = 0;
    const std::string& ip = Sheet()->Flow().receiverIp;
    if (std::sscanf(ip.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a < 256 &&
        b < 256 && c < 256 && d < 256) {
        SendDlgItemMessageW(Handle(), QXV_IDC_RECEIVER_IP, IPM_SETADDRESS, 0,
                            static_cast<LPARAM>(MAKEIPADDRESS(a, b, c, d)));
    }
    ShowAddresses();
    return true;
}

void CQX_Network_Config::OnCommand(int id, int code) {
    if (id == QXV_IDC_ADDRESS_ADD && code == BN_CLICKED) {
        OnAddAddress();
    } else if (id == QXV_IDC_ADDRESS_REMOVE && code == BN_CLICKED) {
        OnRemoveAddress();
    }
}

void CQX_Network_Config::OnAddAddress() {
    // The flow may still hold an older address, so the control is read before the flow is asked to
    // add it.
    ReadAddress();
    WizardFlow& flow = Sheet()->Flow();
    const std::string refusal = flow.AddReceiverIp(flow.receiverIp, flow.receiverIpParts);
    // An empty refusal means the address was taken. The list is rebuilt from the flow in both
    // cases.
    if (!refusal.empty()) {
        ShowMessageBox(refusal, Handle());
    }
    ShowAddresses();
}

void CQX_Network_Config::OnRemoveAddress() {
    std::vector<std::string>& listed = Sheet()->Flow().receiverIps;
    const LRESULT row = SendDlgItemMessageW(Handle(), QXV_IDC_ADDRESS_LIST, LB_GETCURSEL, 0, 0);
    // LB_ERR means that no row is selected. The row number serves directly as the index into
    // receiverIps, so the list box has to show the addresses in the vector's order, as
    // ShowAddresses adds them.
    if (row != LB_ERR && row >= 0 && static_cast<size_t>(row) < listed.size()) {
        listed.erase(listed.begin() + row);
    }
    ShowAddresses();
}

void CQX_Network_Config::ShowAddresses() {
    HWND list = GetDlgItem(Handle(), QXV_IDC_ADDRESS_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& ip : Sheet()->Flow().receiverIps) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(ip).c_str()));
    }
}

void CQX_Network_Config::ReadAddress() {
    Sheet()->Flow().receiverIp = DlgItemTextUtf8(Handle(), QXV_IDC_RECEIVER_IP);
    // The control reads a blank part as 0; it counts the parts that were filled in.
    DWORD address = 0;
    Sheet()->Flow().receiverIpParts = static_cast<int>(SendDlgItemMessageW(
        Handle(), QXV_IDC_RECEIVER_IP, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
}

int CQX_Network_Config::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

int CQX_Network_Config::OnWizardNext() {
    UpdateData(true);
    ReadAddress();
    Sheet()->Navigate(kBtnNext);
    return -1;
}

bool CQX_Network_Config::OnWizardFinish() {
    UpdateData(true);
    // Finish can end the wizard from this page without passing through OnWizardNext, so the same
    // two reads are needed here.
    ReadAddress();
    return WizardPage::OnWizardFinish();
}

}  // namespace qxv::win32
