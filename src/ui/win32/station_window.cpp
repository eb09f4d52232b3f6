/*
 * Runs upgrades of several targets from one resizable modal dialog, with a table of targets above
 * the text lines of the selected one. The work belongs to the StationControl; a timer polls its
 * table and copies only what changed into the controls. Commands go to the control or to the
 * station profile, and the buttons are then set again from the state of both. Closing takes two
 * stages while boards run: RequestClose stops them and sets closing_, and a later Tick ends the
 * dialog once nothing runs any more.
 */
#include "ui/win32/station_window.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/text_catalogue.h"
#include "core/win32_text.h"
#include "ui/win32/ui_text.h"

namespace qxv::win32 {

namespace {

constexpr UINT_PTR kTickTimer = 1;
// Ten polls a second: this bounds how soon a table change is shown and how soon a stopped station
// closes.
constexpr UINT kTickMs = 100;
constexpr int kMargin = 8;
constexpr int kButtonHeight = 26;
constexpr int kCountsHeight = 30;

// The dialog template, built in memory: a resizable frame with no controls of its own
// (they are made at initialisation), in the dialogs' font.
std::vector<WORD> DialogTemplate() {
    // The zeroed header also means a control count of 0. Its fields must all be set before the
    // first push_back, which may move the vector's memory and leave the dialog pointer dangling.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
    dialog->style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU |
                    WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    dialog->dwExtendedStyle = WS_EX_APPWINDOW;
    dialog->cx = 470;
    dialog->cy = 300;
    // The order from here on is fixed by the template format: menu, class, caption, point size,
    // font name. The last two are read only because DS_SETFONT is set.
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog class
    for (wchar_t c : Utf8ToWide(kMainWindowCaption)) {
        words.push_back(static_cast<WORD>(c));
    }
    words.push_back(0);
    words.push_back(8);  // points
    for (wchar_t c : std::wstring(L"MS Shell Dlg")) {
        words.push_back(static_cast<WORD>(c));
    }
    words.push_back(0);
    return words;
}

COLORREF Colour(uint32_t bgr) {
    return static_cast<COLORREF>(bgr);
}

// A board's line as the information box shows it: CR LF between lines.
std::wstring BoxLine(std::string line) {
    // Trailing line ends are stripped and one break goes in front, so "done\n" becomes a break
    // followed by "done" and the box never ends in an empty line.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return L"\r\n" + Utf8ToWide(line);
}

std::string CellText(const StationTableRow& row, StationColumn column) {
    switch (column) {
        case StationColumn::kTarget:
            return row.target;
        case StationColumn::kAdapter:
            return row.adapter;
        case StationColumn::kStep:
            return row.step;
        case StationColumn::kProgress:
            // A negative percentage means there is none to show, so the cell stays blank; 0 is
            // shown as "0%".
            return row.percent >= 0 ? std::to_string(row.percent) + "%" : "";
        case StationColumn::kRate:
            return row.rate;
        case StationColumn::kTimeLeft:
            return row.timeLeft;
        case StationColumn::kVerdict:
            return row.verdict;
        case StationColumn::kBoards:
            return row.boards;
    }
    return {};
}

void SetCell(HWND list, int row, int column, const std::string& text) {
    // The item structure takes a non-const pointer, so the text needs a writable buffer that lives
    // until the message returns.
    std::wstring wide = Utf8ToWide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

StationWindow::StationWindow(UpgradeJob job, std::vector<UpgradeTarget> targets,
                             StationControlOptions options)
    : control_(std::make_unique<StationControl>(std::move(job), std::move(targets),
                                                std::move(options))) {}

StationWindow::~StationWindow() {
    if (rowImages_ != nullptr) {
        ImageList_Destroy(rowImages_);
    }
    // The font and the brush are made in OnInitDialog, so there may be nothing to delete when the
    // window was never opened.
    if (bigFont_ != nullptr) {
        DeleteObject(bigFont_);
    }
    if (black_ != nullptr) {
        DeleteObject(black_);
    }
}

INT_PTR StationWindow::DoModal(HWND owner) {
    // The call below returns only when the dialog has ended, so a local template lives long
    // enough. The this pointer travels as the init parameter and reaches DialogProc with
    // WM_INITDIALOG.
    const std::vector<WORD> dialog = DialogTemplate();
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                   reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
                                   DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK StationWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<StationWindow*>(lParam);
        // The pointer is stored before OnInitDialog runs, because creating controls and sizing the
        // window there already sends messages through this procedure.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<StationWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Some messages, WM_SETFONT for one, arrive before WM_INITDIALOG, when there is no object yet;
    // they get the default handling.
    if (self == nullptr) {
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        // This is the last message a window receives. Clearing the handles keeps later code from
        // using windows that are gone; Layout, for one, tests list_.
        self->hwnd_ = self->list_ = self->infoBox_ = nullptr;
        return FALSE;
    }
    return self->HandleMessage(message, wParam, lParam);
}

INT_PTR StationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_CLOSE:
            RequestClose();
            return TRUE;
        case WM_TIMER:
            if (wParam == kTickTimer) {
                Tick();
            }
            return TRUE;
        case WM_SIZE:
            Layout();
            return TRUE;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {640, 420};
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
            // A read-only edit control asks for its colours with the static control's message, not
            // the edit control's. The brush fills the area that the text does not cover.
            if (reinterpret_cast<HWND>(lParam) == infoBox_) {
                const HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(0, 255, 0));
                SetBkColor(dc, RGB(0, 0, 0));
                return reinterpret_cast<INT_PTR>(black_);
            }
            return FALSE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom != list_) {
                return FALSE;
            }
            if (header->code == NM_CUSTOMDRAW) {
                // The return value of a dialog procedure only says that the message was handled;
                // the drawing answer itself has to go through DWLP_MSGRESULT.
                SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT,
                                  OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)));
                return TRUE;
            }
            if (header->code == LVN_ITEMCHANGED) {
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                // A change of selection reports the row that loses it as well as the row that
                // gains it. Only a gain on a different row reloads the box, so clicking the same
                // row again keeps its text and scroll position.
                if ((change->uNewState & LVIS_SELECTED) != 0 && change->iItem != selected_) {
                    selected_ = change->iItem;
                    ShowSelectedLines(true);
                }
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

void StationWindow::OnInitDialog() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    LOGFONTW big{};
    GetObjectW(font, sizeof(big), &big);
    // The sign is kept, since a negative height means character height: -12 becomes -18.
    big.lfHeight = big.lfHeight * 3 / 2;
    big.lfWeight = FW_BOLD;
    bigFont_ = CreateFontIndirectW(&big);
    black_ = CreateSolidBrush(RGB(0, 0, 0));
    // Each control starts as a 10 by 10 placeholder in the dialog's font; Layout gives it its real
    // place.
    const auto make = [&](const wchar_t* cls, DWORD style, int id, const std::string& text,
                          DWORD exStyle = 0) {
        HWND control = CreateWindowExW(
            exStyle, cls, Utf8ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
            hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    HWND counts = make(L"STATIC", SS_LEFT, kStationCounts, "");
    SendMessageW(counts, WM_SETFONT, reinterpret_cast<WPARAM>(bigFont_), FALSE);
    list_ = make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                 kStationList, "", WS_EX_CLIENTEDGE);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // Rows tall enough for a bar that reads from a step away: a list view takes its rows'
    // height from its small images.
    rowImages_ = ImageList_Create(1, MulDiv(22, GetDpiForWindow(hwnd_), 96), ILC_COLOR, 1, 0);
    SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rowImages_));
    // The step column holds what a waiting slot waits for ("waiting for the board to be
    // removed") whole.
    const int widths[kStationColumns] = {105, 115, 200, 125, 80, 65, 125, 100};
    for (int column = 0; column < kStationColumns; ++column) {
        std::wstring title = Utf8ToWide(StationColumnTitle(static_cast<StationColumn>(column)));
        LVCOLUMNW lv{};
        lv.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        lv.pszText = title.data();
        lv.cx = widths[column];
        lv.iSubItem = column;
        SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&lv));
    }
    make(L"STATIC", SS_LEFT, kStationInfoLabel, StationWindowText(StationText::kInformation));
    infoBox_ = make(L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                    kStationInfoBox, "", WS_EX_CLIENTEDGE);
    // Zero raises the edit control's text limit from its default to the maximum, as the lines are
    // appended for as long as a run lasts.
    SendMessageW(infoBox_, EM_SETLIMITTEXT, 0, 0);
    // Exit carries IDCANCEL, the id that Escape also sends; OnCommand tells the two apart by the
    // control handle.
    const struct {
        DWORD style;
        int id;
        std::string text;
    } buttons[] = {
        {BS_PUSHBUTTON, kStationStartAll, StationWindowText(StationText::kStartAll)},
        {BS_PUSHBUTTON, kStationStopAll, StationWindowText(StationText::kStopAll)},
        {BS_PUSHBUTTON, kStationRunAgain, StationWindowText(StationText::kRunFailedAgain)},
        {BS_AUTOCHECKBOX, kStationContinuous, DisplayText(TextId::kContinuousMode)},
        {BS_PUSHBUTTON, IDCANCEL, StationWindowText(StationText::kExit)},
        {BS_PUSHBUTTON, kStationSaveProfile, ProfileWindowText(ProfileText::kSave)},
        {BS_AUTOCHECKBOX, kStationLockBox, ProfileWindowText(ProfileText::kLockWhenOpened)},
        {BS_PUSHBUTTON, kStationUnlock, ProfileWindowText(ProfileText::kUnlock)},
    };
    for (const auto& button : buttons) {
        make(L"BUTTON", button.style | WS_TABSTOP, button.id, button.text);
    }
    CheckDlgButton(hwnd_, kStationContinuous, control_->Continuous() ? BST_CHECKED : BST_UNCHECKED);
    make(L"STATIC", SS_LEFT | SS_PATHELLIPSIS, kStationProfileNote, "");
    CheckDlgButton(hwnd_, kStationLockBox, profile_.LockWhenOpened() ? BST_CHECKED : BST_UNCHECKED);
    if (profile_.Locked()) {
        ShowProfileNote(ProfileWindowText(ProfileText::kLockedNote));
    }

    RECT work{};
    // The window is centred in the work area and never larger than it: an area of 1920 by 1040 at
    // 0,0 puts a 960 by 600 window at 480,220.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = std::min(960, static_cast<int>(work.right - work.left));
    const int height = std::min(600, static_cast<int>(work.bottom - work.top));
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
    Layout();
    // The first Tick fills the table, which has to happen before row 0 can be selected below.
    Tick();
    ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetTimer(hwnd_, kTickTimer, kTickMs, nullptr);
    if (startWhenShown_) {
        // Posted rather than sent, so the start is handled by the message loop after
        // initialisation, along the same path as a click on the button.
        PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(kStationStartAll, BN_CLICKED), 0);
    }
}

void StationWindow::Layout() {
    // Size messages can come before the list exists, while the dialog is still being built.
    if (list_ == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int width = client.right - 2 * kMargin;
    // Two button rows are reserved at the bottom, and the list gets three fifths of what is left.
    // With a client height of 560, profileTop is 492, rest is 446, the list is 267 high, its label
    // starts at 313 and the box runs from 331 to 484.
    const int profileTop = client.bottom - 2 * (kMargin + kButtonHeight);
    const int bottom = profileTop;
    const int listTop = kMargin + kCountsHeight;
    const int rest = bottom - kMargin - listTop;
    const int listHeight = rest * 3 / 5;
    const int labelTop = listTop + listHeight + kMargin;
    const int boxTop = labelTop + 18;
    const auto place = [&](int id, int x, int y, int w, int h) {
        MoveWindow(GetDlgItem(hwnd_, id), x, y, w, h, TRUE);
    };
    place(kStationCounts, kMargin, kMargin, width, kCountsHeight - 4);
    place(kStationList, kMargin, listTop, width, listHeight);
    place(kStationInfoLabel, kMargin, labelTop, width, 16);
    place(kStationInfoBox, kMargin, boxTop, width, bottom - kMargin - boxTop);
    const int buttonTop = client.bottom - kMargin - kButtonHeight;
    int x = kMargin;
    for (int id : {kStationStartAll, kStationStopAll, kStationRunAgain}) {
        place(id, x, buttonTop, 130, kButtonHeight);
        x += 130 + kMargin;
    }
    place(kStationContinuous, x, buttonTop, 120, kButtonHeight);
    place(IDCANCEL, client.right - kMargin - 100, buttonTop, 100, kButtonHeight);
    place(kStationSaveProfile, kMargin, profileTop, 130, kButtonHeight);
    place(kStationLockBox, 2 * kMargin + 130, profileTop, 130, kButtonHeight);
    place(kStationUnlock, 3 * kMargin + 260, profileTop, 100, kButtonHeight);
    // The three profile controls before the note take 130 + 130 + 100 pixels and four margins, so
    // it starts at 392. It ends at the right margin, and the floor of 10 keeps its width positive
    // in a narrow window.
    const int noteLeft = 4 * kMargin + 360;
    place(kStationProfileNote, noteLeft, profileTop + 5, std::max(10, width + kMargin - noteLeft),
          kButtonHeight - 5);
}

void StationWindow::ShowProfileNote(const std::string& text) {
    SetDlgItemTextUtf8(hwnd_, kStationProfileNote, text);
}

void StationWindow::OnSaveProfile() {
    // The lock is tested here as well as in UpdateButtons, so a command that arrives while
    // settings are locked saves nothing.
    if (!profile_.SettingsEnabled()) {
        return;
    }
    // The wide string keeps the embedded nulls that separate the entry's name from its pattern,
    // and c_str() adds the second null that ends the list.
    const std::wstring filter = Utf8ToWide(ProfileWindowText(ProfileText::kFilterName) + " (" +
                                           kStationProfilePattern + ")") +
                                L'\0' + Utf8ToWide(kStationProfilePattern) + L'\0';
    const std::wstring title = Utf8ToWide(ProfileWindowText(ProfileText::kSaveTitle));
    const std::wstring extension = Utf8ToWide(kStationProfileSuffix + 1);  // without the dot
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring suggested = Utf8ToWide(profile_.SuggestedPath());
    // At most 32767 characters are copied into the 32768 of the buffer, so the last one stays
    // null.
    std::copy(suggested.begin(), suggested.begin() + std::min<size_t>(suggested.size(), 32767),
              file.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY |
                   OFN_ENABLESIZING;
    if (!GetSaveFileNameW(&dialog)) {
        return;
    }
    std::string problem;
    if (profile_.Save(WideToUtf8(file.data()), &problem)) {
        ShowProfileNote(ProfileWindowText(ProfileText::kSavedNote) + profile_.Path());
    } else {
        ShowMessageBox(problem, hwnd_);
    }
}

void StationWindow::OnUnlock() {
    std::string problem;
    // The note is cleared only on success. After a failure it stays, and the reason given by the
    // profile is shown.
    if (profile_.Unlock(&problem)) {
        ShowProfileNote("");
    } else {
        ShowMessageBox(problem, hwnd_);
    }
}

void StationWindow::OnCommand(int id, HWND control) {
    switch (id) {
        case kStationStartAll:
            if (!closing_ && control_->StartAll()) {
                // After a successful start the information box is emptied and read again from the
                // selected row's first line.
                ShowSelectedLines(true);
            } else if (!control_->LastRefusal().empty()) {
                ShowMessageBox(control_->LastRefusal(), hwnd_);
            }
            break;
        case kStationStopAll:
            control_->StopAll();  // a slot waiting for its next board ends at once
            break;
        case kStationContinuous: {
            const bool on = IsDlgButtonChecked(hwnd_, kStationContinuous) == BST_CHECKED;
            // The setting goes to two places: the control, which uses it for its runs, and the
            // profile options, which are what a save writes.
            control_->SetContinuous(on);
            profile_.Options().continuous = on;  // a profile saved now keeps it
            break;
        }
        case kStationRunAgain:
            if (!closing_ && control_->RunFailedAgain()) {
                ShowSelectedLines(true);
            } else if (!control_->LastRefusal().empty()) {
                ShowMessageBox(control_->LastRefusal(), hwnd_);
            }
            break;
        case kStationSaveProfile:
            OnSaveProfile();
            break;
        case kStationUnlock:
            OnUnlock();
            break;
        case kStationLockBox:
            profile_.SetLockWhenOpened(IsDlgButtonChecked(hwnd_, kStationLockBox) == BST_CHECKED);
            break;
        case IDCANCEL:
        case IDOK:
            // Escape and Enter come without a control: they leave running boards alone.
            if (control != nullptr || !control_->Running()) {
                RequestClose();
            }
            break;
        default:
            // Notifications from controls such as the edit box arrive as commands too; those with
            // other ids skip the button refresh below.
            return;
    }
    UpdateButtons();
}

void StationWindow::RequestClose() {
    // With nothing running the dialog can end at once. The timer is stopped first, so that no
    // further Tick is triggered for a dialog that is ending.
    if (!control_->Running()) {
        KillTimer(hwnd_, kTickTimer);
        EndDialog(hwnd_, IDCANCEL);
        return;
    }
    // Every board takes its failure ending first; the timer closes the window after.
    if (!closing_) {
        closing_ = true;
        control_->StopAll();
        // From now on Tick leaves the counts line alone, so this text stays until the window
        // closes. A second close request finds closing_ set and changes nothing.
        SetDlgItemTextUtf8(hwnd_, kStationCounts, StationWindowText(StationText::kStopping));
    }
}

LRESULT StationWindow::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    // The list view asks in stages: the answers for the whole list and for each row only request
    // the next finer stage, and the work is done per cell.
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            break;
        default:
            return CDRF_DODEFAULT;
    }
    const size_t row = draw->nmcd.dwItemSpec;
    // ShowRows replaces rows_ before it rebuilds the list, so a paint may ask for a row that rows_
    // no longer has.
    if (row >= rows_.size()) {
        return CDRF_DODEFAULT;
    }
    const StationTableRow& shown = rows_[row];
    const auto column = static_cast<StationColumn>(draw->iSubItem);
    if (column == StationColumn::kVerdict) {
        draw->clrText = Colour(shown.colour);
        return CDRF_NEWFONT;
    }
    // The text colour is set again for the other columns, because a colour given to one cell can
    // carry over to the cells drawn after it.
    draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
    if (column != StationColumn::kProgress) {
        return CDRF_NEWFONT;
    }
    // The bar in the row's colour with its percentage on it.
    RECT cell{};
    // The message takes its input in the rectangle itself: the column in top and the wanted part
    // in left. Both are then overwritten with the cell's bounds.
    cell.top = draw->iSubItem;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list_, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    const HDC dc = draw->nmcd.hdc;
    FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
    RECT frame = {cell.left + 3, cell.top + 2, cell.right - 3, cell.bottom - 2};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_GRAYTEXT));
    RECT inside = {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    FillRect(dc, &inside, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (shown.percent > 0) {
        RECT filled = inside;
        // In a frame 120 pixels wide inside, 40 percent fills 48 pixels. Values above 100 are cut
        // to 100, so the bar cannot leave its frame.
        filled.right =
            inside.left + (inside.right - inside.left) * std::min(shown.percent, 100) / 100;
        HBRUSH brush = CreateSolidBrush(Colour(shown.colour));
        FillRect(dc, &filled, brush);
        DeleteObject(brush);
    }
    if (shown.percent >= 0) {
        const std::wstring text = std::to_wstring(shown.percent) + L"%";
        SetBkMode(dc, TRANSPARENT);
        // From 50 percent the bar reaches the middle of the cell, where the text is centred, so
        // white reads better there; below that the row's colour stands on the white background.
        SetTextColor(dc, shown.percent >= 50 ? RGB(255, 255, 255) : Colour(shown.colour));
        DrawTextW(dc, text.c_str(), -1, &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The cell also holds the percentage as plain text from CellText; skipping the default drawing
    // keeps the list view from painting it over the bar.
    return CDRF_SKIPDEFAULT;
}

void StationWindow::Tick() {
    // The callback is optional, and it is not called again once closing has begun.
    if (closeAsked_ && !closing_ && closeAsked_()) {
        RequestClose();
    }
    StationTable::Change change;
    // Nothing is redrawn when the table reports no change, but the buttons and the closing test
    // below still run on every tick.
    if (control_->Table().TakeChange(StationTable::Clock::now(), &change)) {
        ShowRows(change.rows, change.changedRows);
        if (!closing_) {
            SetDlgItemTextUtf8(hwnd_, kStationCounts, StationCountsText(change.counts));
        }
        if (change.linesChanged) {
            // False appends the new lines only, so what the operator is reading is not reloaded.
            ShowSelectedLines(false);
        }
    }
    UpdateButtons();
    if (closing_ && !control_->Running()) {
        // The wait comes before EndDialog, so DoModal does not return to its caller until the
        // control says its work has ended.
        control_->WaitEnded();
        KillTimer(hwnd_, kTickTimer);
        EndDialog(hwnd_, IDCANCEL);
    }
}

void StationWindow::ShowRows(const std::vector<StationTableRow>& rows,
                             const std::vector<size_t>& changed) {
    // A different number of rows means rebuilding the list; this is also how the first call fills
    // it. With the same number, only the changed rows are rewritten in place, which keeps the
    // selection and the scroll position.
    const bool fresh = rows.size() != rows_.size();
    rows_ = rows;
    if (fresh) {
        SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
        for (size_t i = 0; i < rows_.size(); ++i) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            std::wstring target = Utf8ToWide(rows_[i].target);
            item.pszText = target.data();
            SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        // A rebuilt list has just its first column filled so far, so every row is written then,
        // whatever the changed list says.
        if (!fresh && std::find(changed.begin(), changed.end(), i) == changed.end()) {
            continue;
        }
        for (int column = 0; column < kStationColumns; ++column) {
            SetCell(list_, static_cast<int>(i), column,
                    CellText(rows_[i], static_cast<StationColumn>(column)));
        }
    }
}

void StationWindow::ShowSelectedLines(bool fromStart) {
    if (fromStart) {
        SetWindowTextW(infoBox_, L"");
        // linesShown_ counts the lines of the selected row already in the box and is the starting
        // point for LinesOf: with 12 shown and 3 new ones, those 3 are appended and the count
        // becomes 15.
        linesShown_ = 0;
    }
    const std::vector<std::string> lines =
        control_->Table().LinesOf(static_cast<size_t>(selected_), linesShown_);
    if (lines.empty()) {
        return;
    }
    std::wstring text;
    for (const std::string& line : lines) {
        text += BoxLine(line);
    }
    if (linesShown_ == 0) {
        // BoxLine puts a CR LF before each line; these two characters go when the box is still
        // empty.
        text.erase(0, 2);  // no line break before the first line
    }
    const LRESULT end = SendMessageW(infoBox_, WM_GETTEXTLENGTH, 0, 0);
    // An empty selection at the end of the text turns the replacement below into an append,
    // without copying the whole text again.
    SendMessageW(infoBox_, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(infoBox_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(infoBox_, EM_SCROLLCARET, 0, 0);
    linesShown_ += lines.size();
}

void StationWindow::UpdateButtons() {
    // One reading of the running state serves all the buttons, so Start all and Stop all are never
    // enabled together, and while closing both are off.
    const bool running = control_->Running();
    EnableWindow(GetDlgItem(hwnd_, kStationStartAll), !running && !closing_);
    EnableWindow(GetDlgItem(hwnd_, kStationStopAll), running && !closing_);
    EnableWindow(GetDlgItem(hwnd_, kStationRunAgain),
                 !running && !closing_ && !control_->Table().UnsuccessfulRows().empty());
    // A locked station keeps its settings: only whoever may change its profile unlocks it.
    const bool settings = profile_.SettingsEnabled() && !closing_;
    EnableWindow(GetDlgItem(hwnd_, kStationSaveProfile), settings);
    EnableWindow(GetDlgItem(hwnd_, kStationLockBox), settings);
    ShowWindow(GetDlgItem(hwnd_, kStationUnlock), profile_.Locked() ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(hwnd_, kStationUnlock), profile_.UnlockEnabled() && !closing_);
    // Continuous mode can be switched only between runs, with targets that it serves and with
    // settings that are not locked.
    EnableWindow(GetDlgItem(hwnd_, kStationContinuous), !running && !closing_ &&
                                                            ContinuousServes(control_->Targets()) &&
                                                            profile_.SettingsEnabled());
}

}  // namespace qxv::win32
