/*
 * Runs the wizard's serial page: the port box, the list of ports with check boxes, the two rate
 * lists and the restart box. The operator's choices are kept in the sheet's WizardFlow, while
 * checks_ mirrors the rows of the check list by index. Ticks are read from the control into
 * checks_ first, and the flow's comPorts is then built from it. A change of ports or ticks ends by
 * asking the flow which buttons to post. Device changes are sent to the sheet as a message rather
 * than handled in the monitor's listener.
 */
#include "ui/win32/com_config_page.h"

#include <dbt.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/text.h"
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

// What the port list shows of a port beside its name: its adapter, else where it is
// plugged in (the texts the Qt list shows as the port's tooltip).
std::string Description(const SerialPortInfo& port) {
    const SlotDetails details = DetailsOf(port);
    return EscapeUnprintable(!details.adapter.empty() ? details.adapter : details.place);
}

}  // namespace

CQX_Com_Config::CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_SERIAL) {}

void CQX_Com_Config::DoDataExchange(bool save) {
    HWND page = Handle();
    WizardFlow& flow = Sheet()->Flow();
    if (save) {
        // An empty or non-numeric text gives 0.
        flow.hiddenRate = std::atoi(DlgItemTextUtf8(page, QXV_IDC_HIDDEN_RATE).c_str());
        flow.commRateText = DlgItemTextUtf8(page, QXV_IDC_COMM_RATE_TEXT);
        // The three-state box: 0 clear, 1 ticked, 2 grey.
        flow.autoRestart = static_cast<int32_t>(IsDlgButtonChecked(page, QXV_IDC_AUTO_RESTART));
        flow.downloadRateText = DlgItemTextUtf8(page, QXV_IDC_DOWNLOAD_RATE_TEXT);
    } else {
        SetDlgItemTextUtf8(page, QXV_IDC_HIDDEN_RATE, std::to_string(flow.hiddenRate));
        SetDlgItemTextUtf8(page, QXV_IDC_COMM_RATE_TEXT, flow.commRateText);
        // The stored numbers equal the button states BST_UNCHECKED, BST_CHECKED and
        // BST_INDETERMINATE, so they pass through unchanged.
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
    // Although hidden, this box still takes part in DoDataExchange, so its control must exist.
    ShowWindow(GetDlgItem(page, QXV_IDC_HIDDEN_RATE), SW_HIDE);
    // The port list: a name column and the adapter's description, a check box each.
    HWND checks = GetDlgItem(page, QXV_IDC_PORT_CHECKS);
    ListView_SetExtendedListViewStyle(checks, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column{};
    // The width is zero for now; ShowPortChecks sizes both columns once the rows are in.
    column.mask = LVCF_WIDTH;
    ListView_InsertColumn(checks, 0, &column);
    ListView_InsertColumn(checks, 1, &column);
    // Opened again: the port chosen before stays chosen, the ports ticked before ticked.
    checks_.clear();
    for (const std::string& path : Sheet()->Flow().comPorts) {
        // Marked as added as well as ticked, so the row stays in the list even if the port is
        // absent now and the tick is cleared later.
        checks_.push_back({path, "", true, true});
    }
    FillPorts(Sheet()->Flow().comPort);
    // The control has no rows yet, so the ReadPortChecks inside changes nothing and the ticks just
    // restored survive.
    FillPortChecks();
    FollowDevices();
    return true;
}

// Lists the ports afresh without losing the operator's work. Rows that are ticked or were added by
// hand are set aside, the list is rebuilt from the system, and the kept rows are merged back by
// path. If COM3 is ticked and then unplugged, it goes to the end of the list, still ticked; once
// it is plugged in again, it takes its listed place with a fresh description.
void CQX_Com_Config::FillPortChecks() {
    // The control's current ticks must be taken over before checks_ is rebuilt, while rows and
    // entries still match.
    ReadPortChecks();
    std::vector<PortCheck> kept;
    for (const PortCheck& check : checks_) {
        if (check.ticked || check.added) {
            kept.push_back(check);
        }
    }
    checks_.clear();
    for (const SerialPortInfo& port : ListSerialPorts()) {
        checks_.push_back({port.devicePath, Description(port), false, false});
    }
    for (const PortCheck& check : kept) {
        const auto listed = std::find_if(checks_.begin(), checks_.end(),
                                         [&](const PortCheck& c) { return c.path == check.path; });
        if (listed == checks_.end()) {
            checks_.push_back(check);
        } else {
            listed->ticked = check.ticked;
            listed->added = check.added;
        }
    }
    ShowPortChecks();
}

void CQX_Com_Config::ShowPortChecks() {
    HWND checks = GetDlgItem(Handle(), QXV_IDC_PORT_CHECKS);
    // Inserting rows and setting their ticks sends LVN_ITEMCHANGED as well. Without this flag
    // OnMessage would read a half-built list and overwrite ticks in checks_ that have not been
    // shown yet.
    showingChecks_ = true;
    ListView_DeleteAllItems(checks);
    for (size_t i = 0; i < checks_.size(); ++i) {
        std::wstring name = Utf8ToWide(checks_[i].path);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = name.data();
        ListView_InsertItem(checks, &item);
        std::wstring description = Utf8ToWide(checks_[i].description);
        ListView_SetItemText(checks, static_cast<int>(i), 1, description.data());
        ListView_SetCheckState(checks, static_cast<int>(i), checks_[i].ticked ? TRUE : FALSE);
    }
    // The names whole; the description in what is left.
    ListView_SetColumnWidth(checks, 0, LVSCW_AUTOSIZE);
    ListView_SetColumnWidth(checks, 1, LVSCW_AUTOSIZE_USEHEADER);
    showingChecks_ = false;
}

void CQX_Com_Config::ReadPortChecks() {
    HWND checks = GetDlgItem(Handle(), QXV_IDC_PORT_CHECKS);
    const int shown = ListView_GetItemCount(checks);
    // Row i belongs to checks_[i]. The double bound keeps the loop inside both when their lengths
    // differ, as on the first fill.
    for (int i = 0; i < shown && i < static_cast<int>(checks_.size()); ++i) {
        checks_[static_cast<size_t>(i)].ticked = ListView_GetCheckState(checks, i) != 0;
    }
}

// Works on checks_, not on the control, so a caller that needs the latest clicks calls
// ReadPortChecks first.
std::vector<std::string> CQX_Com_Config::TickedPorts() const {
    std::vector<std::string> ticked;
    for (const PortCheck& check : checks_) {
        if (check.ticked) {
            ticked.push_back(check.path);
        }
    }
    return ticked;
}

void CQX_Com_Config::OnAddPort() {
    const std::string path = DlgItemTextUtf8(Handle(), QXV_IDC_PORT_LIST);
    if (path.empty()) {
        return;
    }
    // ShowPortChecks below redraws every row from checks_, so ticks not yet read would be lost.
    ReadPortChecks();
    const auto listed = std::find_if(checks_.begin(), checks_.end(),
                                     [&](const PortCheck& c) { return c.path == path; });
    if (listed == checks_.end()) {
        checks_.push_back({path, "", true, true});
    } else {
        // A path that is listed already gets its row ticked instead of a second row. The
        // comparison is exact, including case.
        listed->ticked = true;
        listed->added = true;
    }
    ShowPortChecks();
    Sheet()->Flow().comPorts = TickedPorts();
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
}

// Handles item changes of the check list and leaves all other messages alone. Changes made while
// ShowPortChecks fills the list are passed over too.
bool CQX_Com_Config::OnMessage(UINT message, WPARAM, LPARAM lParam, INT_PTR& result) {
    if (message != WM_NOTIFY) {
        return false;
    }
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != QXV_IDC_PORT_CHECKS || header->code != LVN_ITEMCHANGED ||
        showingChecks_) {
        return false;
    }
    // A box ticked or cleared: its state image changed.
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // The tick is stored in the state image bits: 1 is clear and 2 is ticked. Going from 0x1000 to
    // 0x2000 differs within the mask, whereas a row that just gains focus or selection does not.
    if ((change->uChanged & LVIF_STATE) != 0 &&
        ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0) {
        ReadPortChecks();
        Sheet()->Flow().comPorts = TickedPorts();
        Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
    }
    result = 0;
    return true;
}

void CQX_Com_Config::FollowDevices() {
    // A COM port's device notification reaches the sheet as a device change, which lists
    // the ports again (as the system's broadcast to top-level windows does).
    std::string problem;
    // An existing monitor is kept. When none can be created the page works on without it, and the
    // refresh button still lists the ports again.
    if (monitor_ != nullptr || (monitor_ = CreateSystemPortMonitor(&problem)) == nullptr) {
        return;
    }
    HWND sheet = GetParent(Handle());
    // The listener holds the sheet's handle and only posts, so the port lists are not touched from
    // inside the monitor's callback.
    monitor_->SetListener([sheet](const PortChange&) {
        PostMessageW(sheet, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    });
}

void CQX_Com_Config::FillPorts(const std::string& keep) {
    HWND ports = GetDlgItem(Handle(), QXV_IDC_PORT_LIST);
    // This also clears the box's edit text, which is why the text to keep is handed in by the
    // caller.
    SendMessageW(ports, CB_RESETCONTENT, 0, 0);
    for (const SerialPortInfo& port : ListSerialPorts()) {
        AddItem(ports, port.devicePath);
    }
    if (keep.empty()) {
        return;
    }
    // Starting at -1 searches the whole list. The match is for the full text but ignores case, so
    // a typed com3 selects COM3.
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
    // A device change can come before the page has been created; there are no controls to fill
    // then.
    if (Handle() == nullptr) {
        return;
    }
    // The box's text is read into the argument before FillPorts empties the box.
    FillPorts(DlgItemTextUtf8(Handle(), QXV_IDC_PORT_LIST));
    FillPortChecks();
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
}

bool CQX_Com_Config::HasPortSelection() const {
    // A port picked from the list or a name typed in, or a port ticked.
    return Handle() != nullptr &&
           (!DlgItemTextUtf8(Handle(), QXV_IDC_PORT_LIST).empty() || !TickedPorts().empty());
}

bool CQX_Com_Config::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
    // The flow may put the rate text back to its default here, so the page's controls are filled
    // after this call, not before.
    Sheet()->Flow().EnterSerialPage();
    UpdateData(false);
    return WizardPage::OnSetActive();
}

int CQX_Com_Config::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    // The move has been decided by Navigate, so -1 keeps the property sheet from turning the page
    // itself.
    return -1;
}

int CQX_Com_Config::OnWizardNext() {
    const std::string text = DlgItemTextUtf8(Handle(), QXV_IDC_PORT_LIST);
    // An empty box leaves the port chosen earlier in the flow; ticked ports take precedence over
    // it in WizardPorts.
    if (!text.empty()) {
        Sheet()->Flow().comPort = text;
    }
    // Both the port and the ticks must be in the flow before Navigate, because Next from this page
    // checks the targets and copies the settings for the summary.
    ReadPortChecks();
    Sheet()->Flow().comPorts = TickedPorts();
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
    } else if (id == QXV_IDC_PORT_ADD && code == BN_CLICKED) {
        OnAddPort();
    } else if (id == QXV_IDC_AUTO_RESTART && code == BN_CLICKED) {
        // Stored at the click, since OnWizardNext does not save this box itself.
        UpdateData(true);
    } else if ((id == QXV_IDC_COMM_RATE_LIST || id == QXV_IDC_DOWNLOAD_RATE_LIST) &&
               code == CBN_SELCHANGE) {
        OnRateChosen(id);
    }
}

// Saves the page's fields, applies the chosen rate to the flow and shows the fields again. The
// order matters: saving after the choice would write the old texts on the page over what the
// choice has set, and showing without saving first would drop other edits.
void CQX_Com_Config::OnRateChosen(int listId) {
    // Only the chosen entry counts; text typed into the box is ignored.
    UpdateData(true);
    // With no entry selected this is CB_ERR, which is -1.
    const int index = Selected(Handle(), listId);
    if (listId == QXV_IDC_COMM_RATE_LIST) {
        Sheet()->Flow().ChooseCommRate(index);
    } else {
        Sheet()->Flow().ChooseDownloadRate(index);
    }
    UpdateData(false);
}

}  // namespace qxv::win32
