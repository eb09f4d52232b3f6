#include "ui/win32/com_config_page.h"

#include <cstdlib>
#include <iterator>

#include "core/win32_text.h"
#include "package/product.h"
#include "serial/port_list.h"
#include "ui/win32/resource.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv {

namespace {

constexpr int32_t kCommRates[] = {2400,  4800,   9600,   14400,  19200, 38400,
                                  57600, 115200, 230400, 380400, 460800};
constexpr int32_t kDownloadRates[] = {115200, 230400, 460800};
constexpr int kCommRateStart = 7;  // "115200"

int32_t CommRateForIndex(LRESULT index) {
    if (index < 0 || index >= static_cast<LRESULT>(std::size(kCommRates))) {
        return 115200;
    }
    return kCommRates[index];
}

int32_t DownloadRateForIndex(LRESULT index) {
    return index == 1 || index == 2 ? kDownloadRates[index] : 115200;
}

void AddItem(HWND combo, const std::string& text) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str()));
}

}  // namespace

CQX_Com_Config::CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, IDD_COM_CONFIG) {}

void CQX_Com_Config::DoDataExchange(bool save) {
    HWND page = Handle();
    if (save) {
        hiddenRate = std::atoi(DlgItemTextUtf8(page, IDC_HIDDEN_RATE).c_str());
        commRateText = DlgItemTextUtf8(page, IDC_COMM_RATE_TEXT);
        autoRestart = static_cast<int32_t>(IsDlgButtonChecked(page, IDC_AUTO_RESTART));
        downloadRateText = DlgItemTextUtf8(page, IDC_DOWNLOAD_RATE_TEXT);
    } else {
        SetDlgItemTextUtf8(page, IDC_HIDDEN_RATE, std::to_string(hiddenRate));
        SetDlgItemTextUtf8(page, IDC_COMM_RATE_TEXT, commRateText);
        CheckDlgButton(page, IDC_AUTO_RESTART, static_cast<UINT>(autoRestart));
        SetDlgItemTextUtf8(page, IDC_DOWNLOAD_RATE_TEXT, downloadRateText);
    }
}

bool CQX_Com_Config::OnInitDialog() {
    HWND page = Handle();
    Sheet()->EnableNext(false);
    HWND ports = GetDlgItem(page, IDC_PORT_LIST);
    SendMessageW(ports, CB_RESETCONTENT, 0, 0);
    SendMessageW(ports, CB_SETCURSEL, 0, 0);
    HWND commRates = GetDlgItem(page, IDC_COMM_RATE_LIST);
    for (int32_t rate : kCommRates) {
        AddItem(commRates, std::to_string(rate));
    }
    SendMessageW(commRates, CB_SETCURSEL, kCommRateStart, 0);
    HWND downloadRates = GetDlgItem(page, IDC_DOWNLOAD_RATE_LIST);
    for (int32_t rate : kDownloadRates) {
        AddItem(downloadRates, std::to_string(rate));
    }
    SendMessageW(downloadRates, CB_SETCURSEL, 0, 0);
    ShowWindow(GetDlgItem(page, IDC_CONFIRM_RATE), SW_HIDE);
    ShowWindow(GetDlgItem(page, IDC_HIDDEN_RATE), SW_HIDE);
    // The ports that open now, once: the list is not refreshed while the wizard runs.
    for (const SerialPortInfo& port : ListSerialPorts()) {
        AddItem(ports, port.devicePath);
    }
    return true;
}

bool CQX_Com_Config::HasPortSelection() const {
    return Handle() != nullptr &&
           SendDlgItemMessageW(Handle(), IDC_PORT_LIST, CB_GETCURSEL, 0, 0) != CB_ERR;
}

bool CQX_Com_Config::OnSetActive() {
    Sheet()->PostWizardButtons(HasPortSelection() ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    const UpgradeSettings settings = Sheet()->GetSettings();
    if (!settings.product->userBaud) {
        commRateText = "default";
        hiddenRate = 0;
    }
    UpdateData(false);
    return WizardPage::OnSetActive();
}

int CQX_Com_Config::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

int CQX_Com_Config::OnWizardNext() {
    const std::string text = DlgItemTextUtf8(Handle(), IDC_PORT_LIST);
    if (!text.empty()) {
        comPort = text;
    }
    Sheet()->Navigate(kBtnNext);
    return -1;
}

void CQX_Com_Config::OnCommand(int id, int code) {
    if (id == IDC_PORT_LIST && code == CBN_SELCHANGE) {
        Sheet()->PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    } else if (id == IDC_AUTO_RESTART && code == BN_CLICKED) {
        UpdateData(true);
    } else if (id == IDC_COMM_RATE_LIST && code == CBN_SELCHANGE) {
        OnCommRateChosen();
    } else if (id == IDC_DOWNLOAD_RATE_LIST && code == CBN_SELCHANGE) {
        OnDownloadRateChosen();
    }
}

void CQX_Com_Config::OnCommRateChosen() {
    UpdateData(true);
    const int32_t rate =
        CommRateForIndex(SendDlgItemMessageW(Handle(), IDC_COMM_RATE_LIST, CB_GETCURSEL, 0, 0));
    commRateText = std::to_string(rate);
    ProductInfo* product = Sheet()->GetSettings().product;
    product->userBaud = true;
    product->commBaud = rate;
    UpdateData(false);
}

void CQX_Com_Config::OnDownloadRateChosen() {
    UpdateData(true);
    const int32_t rate = DownloadRateForIndex(
        SendDlgItemMessageW(Handle(), IDC_DOWNLOAD_RATE_LIST, CB_GETCURSEL, 0, 0));
    downloadRateText = std::to_string(rate);
    Sheet()->GetSettings().product->downloadBaud = rate;
    UpdateData(false);
}

}  // namespace qxv
