#include "ui/win32/com_config_page.h"

#include <dbt.h>

#include <cstdlib>
#include <string>

#include "core/win32_text.h"
#include "serial/port_list.h"
#include "session/control_ids.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::win32 {

namespace {

void AddItem(HWND combo, const std::string& text) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str()));
}

int Selected(HWND page, int listId) {
    return static_cast<int>(SendDlgItemMessageW(page, listId, CB_GETCURSEL, 0, 0));
}

}  // namespace

CQX_Com_Config::CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_SERIAL) {}

void CQX_Com_Config::DoDataExchange(bool save) {
    HWND page = Handle();
    WizardFlow& flow = Sheet()->Flow();
    if (save) {
        flow.hiddenRate = std::atoi(DlgItemTextUtf8(page, QXV_IDC_HIDDEN_RATE).c_str());
        flow.commRateText = DlgItemTextUtf8(page, QXV_IDC_COMM_RATE_TEXT);
        // The three-state box: 0 clear, 1 ticked, 2 grey.
        flow.autoRestart = static_cast<int32_t>(IsDlgButtonChecked(page, QXV_IDC_AUTO_RESTART));
        flow.downloadRateText = DlgItemTextUtf8(page, QXV_IDC_DOWNLOAD_RATE_TEXT);
    } else {
        SetDlgItemTextUtf8(page, QXV_IDC_HIDDEN_RATE, std::to_string(flow.hiddenRate));
        SetDlgItemTextUtf8(page, QXV_IDC_COMM_RATE_TEXT, flow.commRateText);
        CheckDlgButton(page, QXV_IDC_AUTO_RESTART, static_cast<UINT>(flow.autoRestart));
        SetDlgItemTextUtf8(page, QXV_IDC_DOWNLOAD_RATE_TEXT, flow.downloadRateText);
    }
}

bool CQX_Com_Config::OnInitDialog() {
    HWND page = Handle();
    Sheet()->EnableNext(false);
    HWND ports = GetDlgItem(page, QXV_IDC_PORT_LIST);
    SendMessageW(ports, CB_RESETCONTENT, 0, 0);
    SendMessageW(ports, CB_SETCURSEL, 0, 0);
    HWND commRates = GetDlgItem(page, QXV_IDC_COMM_RATE_LIST);
    for (int32_t rate : CommRates()) {
        AddItem(commRates, std::to_string(rate));
    }
    // The starting entries, or the rates chosen before when the wizard is opened again.
    SendMessageW(commRates, CB_SETCURSEL, static_cast<WPARAM>(Sheet()->Flow().CommRateIndex()), 0);
    HWND downloadRates = GetDlgItem(page, QXV_IDC_DOWNLOAD_RATE_LIST);
    for (int32_t rate : DownloadRates()) {
        AddItem(downloadRates, std::to_string(rate));
    }
    SendMessageW(downloadRates, CB_SETCURSEL,
                 static_cast<WPARAM>(Sheet()->Flow().DownloadRateIndex()), 0);
    ShowWindow(GetDlgItem(page, QXV_IDC_CONFIRM_RATE), SW_HIDE);
    ShowWindow(GetDlgItem(page, QXV_IDC_HIDDEN_RATE), SW_HIDE);
    // Opened again: the port chosen before stays chosen.
    FillPorts(Sheet()->Flow().comPort);
    FollowDevices();
    return true;
}

void CQX_Com_Config::FollowDevices() {
    // A COM port's device notification reaches the sheet as a device change, which lists
    // the ports again (as the system's broadcast to top-level windows does).
    std::string problem;
    if (monitor_ != nullptr || (monitor_ = CreateSystemPortMonitor(&problem)) == nullptr) {
        return;
    }
    HWND sheet = GetParent(Handle());
    monitor_->SetListener([sheet](const PortChange&) {
        PostMessageW(sheet, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    });
}

void CQX_Com_Config::FillPorts(const std::string& keep) {
    HWND ports = GetDlgItem(Handle(), QXV_IDC_PORT_LIST);
    SendMessageW(ports, CB_RESETCONTENT, 0, 0);
    for (const SerialPortInfo& port : ListSerialPorts()) {
        AddItem(ports, port.devicePath);
    }
    if (keep.empty()) {
        return;
    }
    const LRESULT at = SendMessageW(ports, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(Utf8ToWide(keep).c_str()));
    if (at != CB_ERR) {
        SendMessageW(ports, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    } else {
        // A name typed, or a port that went away: its text stays for the operator.
        SetWindowTextUtf8(ports, keep);
    }
}

void CQX_Com_Config::RefreshPorts() {
    if (Handle() == nullptr) {
        return;
    }
    FillPorts(DlgItemTextUtf8(Handle(), QXV_IDC_PORT_LIST));
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
}

bool CQX_Com_Config::HasPortSelection() const {
    // A port picked from the list or a name typed in.
    return Handle() != nullptr && !DlgItemTextUtf8(Handle(), QXV_IDC_PORT_LIST).empty();
}

bool CQX_Com_Config::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
    Sheet()->Flow().EnterSerialPage();
    UpdateData(false);
    return WizardPage::OnSetActive();
}

int CQX_Com_Config::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

int CQX_Com_Config::OnWizardNext() {
    const std::string text = DlgItemTextUtf8(Handle(), QXV_IDC_PORT_LIST);
    if (!text.empty()) {
        Sheet()->Flow().comPort = text;
    }
    Sheet()->Navigate(kBtnNext);
    return -1;
}

void CQX_Com_Config::OnCommand(int id, int code) {
    if (id == QXV_IDC_PORT_LIST && code == CBN_SELCHANGE) {
        // The edit part takes the chosen text only after this notification.
        PostMessageW(Handle(), WM_COMMAND, MAKEWPARAM(QXV_IDC_PORT_LIST, CBN_EDITCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(Handle(), QXV_IDC_PORT_LIST)));
    } else if (id == QXV_IDC_PORT_LIST && code == CBN_EDITCHANGE) {
        Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
    } else if (id == QXV_IDC_PORT_REFRESH && code == BN_CLICKED) {
        RefreshPorts();
    } else if (id == QXV_IDC_AUTO_RESTART && code == BN_CLICKED) {
        UpdateData(true);
    } else if ((id == QXV_IDC_COMM_RATE_LIST || id == QXV_IDC_DOWNLOAD_RATE_LIST) &&
               code == CBN_SELCHANGE) {
        OnRateChosen(id);
    }
}

void CQX_Com_Config::OnRateChosen(int listId) {
    // Only the chosen entry counts; text typed into the box is ignored.
    UpdateData(true);
    const int index = Selected(Handle(), listId);
    if (listId == QXV_IDC_COMM_RATE_LIST) {
        Sheet()->Flow().ChooseCommRate(index);
    } else {
        Sheet()->Flow().ChooseDownloadRate(index);
    }
    UpdateData(false);
}

}  // namespace qxv::win32
