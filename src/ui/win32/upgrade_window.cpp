/*
 * The main dialog: it passes commands, timers and reports to session_, and carries out what the
 * session asks for on its controls. Calls that may come from a worker, such as AppendInfoLine,
 * EnableStart and ShowMessage, are sent to the window, so the controls are worked on the window's
 * own thread while the sender waits. hwnd_ is set at WM_INITDIALOG and cleared at WM_NCDESTROY;
 * outside that span reports are dropped, except a message box, which is shown without an owner.
 * While the window's thread itself has to wait, ServeReportsUntil keeps answering those sends,
 * since otherwise both sides would wait for each other.
 */
#include "ui/win32/upgrade_window.h"

#include <shellapi.h>

#include <chrono>

#include "core/message_box.h"
#include "core/run_log.h"
#include "core/text_catalogue.h"
#include "core/win32_text.h"
#include "session/control_ids.h"
#include "session/window_texts.h"
#include "session/window_view.h"
#include "ui/win32/about_dialog.h"
#include "ui/win32/ui_text.h"

namespace qxv::win32 {

namespace {

// While the closing window waits for a worker it serves the worker's reports (sent
// messages) and paints, looking again at least this often.
constexpr DWORD kWorkerPollMs = 5;
// Both timers belong to the same window, so their ids must differ; WM_TIMER tells them apart by
// wParam.
constexpr UINT_PTR kVerdictTimer = 1;
// How often the line under the bar follows a wait's clock.
constexpr UINT kWaitTickMs = 250;
constexpr UINT_PTR kWaitTimer = 2;

// Loaded without LR_SHARED, so each icon belongs to the caller, and the destructor destroys it.
HICON LoadAppIcon(int sizeMetricX, int sizeMetricY) {
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(QXV_IDR_MAINFRAME), IMAGE_ICON,
                   GetSystemMetrics(sizeMetricX), GetSystemMetrics(sizeMetricY), LR_DEFAULTCOLOR));
}

}  // namespace

CQX_Vantorix001Dlg::CQX_Vantorix001Dlg()
    : icon(LoadAppIcon(SM_CXICON, SM_CYICON)), smallIcon(LoadAppIcon(SM_CXSMICON, SM_CYSMICON)) {}

CQX_Vantorix001Dlg::~CQX_Vantorix001Dlg() {
    // The runs end before anything is freed, because a worker may still be reporting through this
    // object.
    session_.StopRunsAndWait();
    if (brush != nullptr) {
        DeleteObject(brush);
    }
    if (boldFont_ != nullptr) {
        DeleteObject(boldFont_);
    }
    if (verdictFont_ != nullptr) {
        DeleteObject(verdictFont_);
    }
    if (icon != nullptr) {
        DestroyIcon(icon);
    }
    if (smallIcon != nullptr) {
        DestroyIcon(smallIcon);
    }
}

int CQX_Vantorix001Dlg::CopySettings(const UpgradeSettings& from) {
    return session_.CopySettings(from);
}

void CQX_Vantorix001Dlg::SetSettingsEditor(WindowRun::SettingsEditor editor) {
    session_.SetSettingsEditor(std::move(editor));
}

// The object's address travels as the init parameter to DialogProc. The call returns once EndModal
// has ended the dialog, with the result given there.
INT_PTR CQX_Vantorix001Dlg::DoModal(HWND owner) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(QXV_IDD_MAIN), owner,
                           DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CQX_Vantorix001Dlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CQX_Vantorix001Dlg*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CQX_Vantorix001Dlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG has stored the object;
    // they get the default handling.
    if (self == nullptr) {
        return FALSE;
    }
    // The object can outlive its window. With both handles cleared, later reports find no window
    // and return.
    if (message == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        self->infoBox = nullptr;
        return FALSE;
    }
    return self->HandleMessage(message, wParam, lParam);
}

// TRUE means handled and FALSE leaves the message to the dialog manager; the colour and icon
// messages return a handle in place of TRUE.
INT_PTR CQX_Vantorix001Dlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            return OnSysCommand(wParam) ? TRUE : FALSE;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_PAINT:
            if (IsIconic(hwnd_.load())) {
                OnPaintIconic();
                return TRUE;
            }
            return FALSE;
        case WM_QUERYDRAGICON:
            // The dialog procedure's own result is the answer for this message.
            return reinterpret_cast<INT_PTR>(icon);
        // The pointer is to the sender's own string, which stays valid because the sender is
        // blocked in SendMessageW until this returns. The same holds for kWmShowMessage below.
        case kWmAppendInfoLine:
            AppendOnWindowThread(*reinterpret_cast<const std::string*>(lParam));
            return TRUE;
        case kWmEnableStart:
            session_.StartEnabled(wParam != 0);
            return TRUE;
        case kWmShowVerdict:
            session_.VerdictDue();
            return TRUE;
        case WM_TIMER:
            if (wParam == kWaitTimer) {
                RefreshWaitStatus();
                return TRUE;
            }
            if (wParam != kVerdictTimer) {
                return FALSE;
            }
            // A window timer repeats until it is killed, and the verdict is due once.
            KillTimer(hwnd_.load(), kVerdictTimer);
            session_.VerdictDue();
            return TRUE;
        case kWmShowMessage:
            ShowMessageOnWindowThread(*reinterpret_cast<const MessageBoxRequest*>(lParam));
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CQX_Vantorix001Dlg::OnInitDialog() {
    HWND hwnd = hwnd_.load();
    infoBox = GetDlgItem(hwnd, QXV_IDC_INFO_BOX);
    // Attached before session_.Opened below, so that whatever the session shows on opening reaches
    // the subclassed bar.
    progress.Attach(GetDlgItem(hwnd, QXV_IDC_PROGRESS));
    ApplyDialogTexts(hwnd, QXV_IDD_MAIN);

    // With FALSE the call gives this window its own copy of the system menu, which may be changed.
    // Without a text the About entry and its separator are left out.
    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
        const std::wstring about = Utf8ToWide(DisplayText(TextId::kAboutMenu));
        if (!about.empty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, QXV_IDM_ABOUTBOX, about.c_str());
        }
    }
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    RunLog::Instance();
    infoBackColour = RGB(0, 0, 0);
    infoTextColour = RGB(0, 255, 0);
    brush = CreateSolidBrush(infoBackColour);
    SendMessageW(infoBox, EM_SETREADONLY, TRUE, 0);
    // Lines are appended for as long as the window is open; the edit control's default
    // limit would cut a long run's text off.
    SendMessageW(infoBox, EM_SETLIMITTEXT, 0, 0);

    // The verdict's title in the dialog's font, bold.
    LOGFONTW font{};
    // If the dialog's font cannot be read, both fonts stay null and the title keeps the font it
    // has.
    if (GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(font),
                   &font) != 0) {
        font.lfWeight = FW_BOLD;
        boldFont_ = CreateFontIndirectW(&font);
        // The verdict itself large, to be read from across the bench.
        font.lfHeight = font.lfHeight * 8 / 5;
        // The height is scaled by 8/5 in whole numbers: -12 gives -96 / 5 = -19. WM_SETFONT does
        // not hand over ownership, so both fonts live until the destructor.
        verdictFont_ = CreateFontIndirectW(&font);
        SendDlgItemMessageW(hwnd, QXV_IDC_VERDICT_TITLE, WM_SETFONT,
                            reinterpret_cast<WPARAM>(boldFont_), FALSE);
    }
    EnableWindow(GetDlgItem(hwnd, QXV_IDC_OPEN_LOG_FOLDER),
                 RunLog::Instance().IsOpen() ? TRUE : FALSE);
    // Last, because the session may call back into the window, and by now the controls, colours
    // and fonts are in place.
    session_.Opened();
    return TRUE;
}

void CQX_Vantorix001Dlg::ShowRunButtons(bool startEnabled, bool settingsEnabled) {
    if (HWND hwnd = hwnd_.load()) {
        EnableWindow(GetDlgItem(hwnd, QXV_IDC_START), startEnabled ? TRUE : FALSE);
        EnableWindow(GetDlgItem(hwnd, QXV_IDC_SETTINGS), settingsEnabled ? TRUE : FALSE);
    }
}

// Adds the line end itself and writes to the box directly, so it is for the window's thread;
// workers go through AppendInfoLine.
void CQX_Vantorix001Dlg::AppendOwnLine(const std::string& line) {
    AppendOnWindowThread(line + "\r\n");
}

// Both ways end in session_.VerdictDue. Another call with a delay before the timer fires restarts
// it under the same id, so one verdict comes due and not two.
void CQX_Vantorix001Dlg::CallVerdictDueAfter(int delayMs) {
    HWND hwnd = hwnd_.load();
    if (hwnd == nullptr) {
        return;
    }
    if (delayMs <= 0) {
        // After the report being handled has returned.
        PostMessageW(hwnd, kWmShowVerdict, 0, 0);
    } else {
        SetTimer(hwnd, kVerdictTimer, static_cast<UINT>(delayMs), nullptr);
    }
}

void CQX_Vantorix001Dlg::ShowVerdict(const WindowVerdict& verdict) {
    HWND hwnd = hwnd_.load();
    if (hwnd == nullptr) {
        return;
    }
    // The wait clock stops first: its next tick would write a wait's status over the verdict, as
    // both use the title control.
    KillTimer(hwnd, kWaitTimer);
    SendDlgItemMessageW(hwnd, QXV_IDC_VERDICT_TITLE, WM_SETFONT,
                        reinterpret_cast<WPARAM>(verdictFont_), FALSE);
    ShowBar(BarAtEnding(verdict.verdict));
    // Set before the texts, because changing a text repaints the control and OnCtlColor then reads
    // this colour.
    verdictColour_ = static_cast<COLORREF>(verdict.colour);
    SetDlgItemTextUtf8(hwnd, QXV_IDC_VERDICT_TITLE, verdict.title);
    SetDlgItemTextUtf8(hwnd, QXV_IDC_VERDICT_TEXT, verdict.explanation);
}

void CQX_Vantorix001Dlg::ShowBar(const std::vector<BarMessage>& messages) {
    for (const BarMessage& m : messages) {
        SendMessageW(progress.Handle(), m.message, m.wParam, m.lParam);
    }
}

// Without a status the title stays as it is. Otherwise the font and colour are set again each
// time, since an earlier ShowVerdict leaves the large font and its own colour behind.
void CQX_Vantorix001Dlg::RefreshWaitStatus() {
    HWND hwnd = hwnd_.load();
    const std::optional<std::string> status = session_.WaitStatusLine();
    if (hwnd == nullptr || !status) {
        return;
    }
    SendDlgItemMessageW(hwnd, QXV_IDC_VERDICT_TITLE, WM_SETFONT,
                        reinterpret_cast<WPARAM>(boldFont_), FALSE);
    verdictColour_ = GetSysColor(COLOR_WINDOWTEXT);
    SetDlgItemTextUtf8(hwnd, QXV_IDC_VERDICT_TITLE, *status);
}

void CQX_Vantorix001Dlg::ShowTarget(const std::string& text) {
    if (HWND hwnd = hwnd_.load()) {
        SetDlgItemTextUtf8(hwnd, QXV_IDC_TARGET, text);
    }
}

// The first refresh comes after 250 ms, not at once. The clock runs until ShowVerdict kills it.
void CQX_Vantorix001Dlg::StartWaitClock() {
    if (HWND hwnd = hwnd_.load()) {
        SetTimer(hwnd, kWaitTimer, kWaitTickMs, nullptr);
    }
}

void CQX_Vantorix001Dlg::OpenLogFolder() {
    const RunLog& log = RunLog::Instance();
    if (!log.IsOpen()) {
        return;
    }
    std::wstring folder = Utf8ToWide(log.FullPath());
    // Cuts the file name off at the last separator of either kind: in D:\logs\run.txt that is
    // index 7, which leaves D:\logs.
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        folder.resize(slash);
    }
    ShellExecuteW(hwnd_.load(), L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool CQX_Vantorix001Dlg::ConfirmClose() {
    const std::wstring text = Utf8ToWide(CloseQuestionText());
    const std::wstring caption = Utf8ToWide(CloseQuestionCaption());
    // No is the default button, so a stray Enter does not close the window. Anything but a Yes, a
    // failed call included, counts as no.
    return MessageBoxW(hwnd_.load(), text.c_str(), caption.c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void CQX_Vantorix001Dlg::OnCommand(int id) {
    switch (id) {
        case QXV_IDC_START:
            session_.OnStart();
            break;
        case QXV_IDC_EXIT:
            session_.OnExit();
            break;
        case QXV_IDC_SETTINGS:
            session_.OnSettings();
            break;
        case QXV_IDC_OPEN_LOG_FOLDER:
            OpenLogFolder();
            break;
        case QXV_IDM_ABOUTBOX:
            CAboutDlg::DoModal(hwnd_.load(), AboutRunLogText(RunLog::Instance()));
            break;
        // Enter and Escape can arrive as these ids, and so does the close box. The dialog is not
        // ended here; the session gets the id and decides.
        case IDOK:
        case IDCANCEL:
            session_.Close(id);
            break;
        default:
            break;
    }
}

bool CQX_Vantorix001Dlg::OnSysCommand(WPARAM command) {
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing. Other commands return false and keep their usual effect, such as moving or
    // closing.
    if ((command & 0xFFF0) == QXV_IDM_ABOUTBOX) {
        CAboutDlg::DoModal(hwnd_.load(), AboutRunLogText(RunLog::Instance()));
        return true;
    }
    return false;
}

// Sets the text colour in the control's DC and returns the brush for its background; FALSE leaves
// a control its default colours. The system brush needs no deleting, while brush is this object's
// own.
INT_PTR CQX_Vantorix001Dlg::OnCtlColor(HDC dc, HWND control) {
    const int id = GetDlgCtrlID(control);
    if (id == QXV_IDC_VERDICT_TITLE || id == QXV_IDC_VERDICT_TEXT) {
        SetTextColor(dc, verdictColour_);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // The information box is read-only, so it asks for its colours with WM_CTLCOLORSTATIC and not
    // WM_CTLCOLOREDIT.
    if (control != infoBox || infoBox == nullptr) {
        return FALSE;
    }
    // The background colour fills behind the characters and the brush fills the rest, so both have
    // to be the same colour.
    SetBkColor(dc, infoBackColour);
    SetTextColor(dc, infoTextColour);
    return reinterpret_cast<INT_PTR>(brush);
}

void CQX_Vantorix001Dlg::OnPaintIconic() {
    HWND hwnd = hwnd_.load();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(hwnd, &client);
    // Centres the icon, rounding an odd remainder up: 36 wide with a 32 icon gives (36 - 32 + 1) /
    // 2 = 2, and 37 gives 3.
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon);
    EndPaint(hwnd, &ps);
}

// Must be a send and not a post: the address of the caller's string is passed, and it has to stay
// valid until the line is in the box.
void CQX_Vantorix001Dlg::AppendInfoLine(const std::string& line) {
    if (HWND hwnd = hwnd_.load()) {
        SendMessageW(hwnd, kWmAppendInfoLine, 0, reinterpret_cast<LPARAM>(&line));
    }
}

void CQX_Vantorix001Dlg::AppendOnWindowThread(const std::string& line) {
    if (infoBox == nullptr) {
        return;
    }
    // The new line goes after the old text; the box then scrolls down by its line
    // count, so the newest line is in view.
    const std::wstring text = Utf8ToWide(InfoBoxText(line));
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(infoBox));
    // Start and end are equal, so the replacement below only inserts, and text the user had
    // selected is not overwritten.
    SendMessageW(infoBox, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(infoBox, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const LRESULT lines = SendMessageW(infoBox, EM_GETLINECOUNT, 0, 0);
    SendMessageW(infoBox, EM_LINESCROLL, 0, lines);
}

// May be called from any thread: the send is carried out by the bar's SubclassProc on the thread
// that owns it. Either handle being null drops the message.
void CQX_Vantorix001Dlg::SendToProgress(unsigned message, uintptr_t wParam, intptr_t lParam) {
    HWND control = progress.Handle();
    if (control != nullptr && hwnd_.load() != nullptr) {
        SendMessageW(control, message, wParam, lParam);
    }
}

void CQX_Vantorix001Dlg::SetProgressRange(int32_t max) {
    const RangeMessage range = RangeMessageFor(max);
    SendToProgress(range.message, range.wParam, range.lParam);
}

void CQX_Vantorix001Dlg::SetProgressPos(int32_t pos) {
    SendToProgress(kPbmSetPos, static_cast<uintptr_t>(pos), 0);
}

void CQX_Vantorix001Dlg::SetBarColour(uint32_t colour) {
    // The bar repaints before it stores a colour: the second message shows it at once.
    SendToProgress(kPbmSetBarColor, 0, colour);
    SendToProgress(kPbmSetBarColor, 0, colour);
}

// Does not touch the button itself; the window's thread passes the wish to session_.StartEnabled.
void CQX_Vantorix001Dlg::EnableStart(bool enable) {
    if (HWND hwnd = hwnd_.load()) {
        SendMessageW(hwnd, kWmEnableStart, enable ? 1 : 0, 0);
    }
}

// The caller waits until the window's thread has dealt with the request. Without a window the box
// is shown on the calling thread, with a null owner.
void CQX_Vantorix001Dlg::ShowMessage(const MessageBoxRequest& request) {
    if (HWND hwnd = hwnd_.load()) {
        SendMessageW(hwnd, kWmShowMessage, 0, reinterpret_cast<LPARAM>(&request));
    } else {
        ShowMessageOnWindowThread(request);
    }
}

void CQX_Vantorix001Dlg::ShowMessageOnWindowThread(const MessageBoxRequest& request) {
    // A copy, because the owner has to be filled in and the request belongs to the caller.
    MessageBoxRequest owned = request;
    owned.owner = hwnd_.load();
    ShowMessageBox(owned);
    // Comes after ShowMessageBox has returned, so the message is dealt with before the program
    // ends.
    if (request.endsProgram) {
        programEnd_(0);
    }
}

void CQX_Vantorix001Dlg::HoldInput(bool hold) {
    // The wizard is modal over the whole program: this window takes no input meanwhile.
    HWND hwnd = hwnd_.load();
    // Enabled before it is brought to the front, as a disabled window cannot take the input.
    EnableWindow(hwnd, hold ? FALSE : TRUE);
    if (!hold) {
        SetForegroundWindow(hwnd);
    }
}

void CQX_Vantorix001Dlg::EndModal(int result) {
    EndDialog(hwnd_.load(), result);
}

// For waits on the window's own thread. A worker inside SendMessageW to this window cannot finish
// until the send is answered, so a plain wait for it would never end. done is asked first, so a
// condition already met returns without serving anything.
void CQX_Vantorix001Dlg::ServeReportsUntil(const std::function<bool()>& done) {
    while (!done()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, kWorkerPollMs, QS_SENDMESSAGE | QS_PAINT, 0);
        MSG msg;
        // Sent messages are delivered inside PeekMessageW itself, and paints come back to be
        // dispatched. The filter leaves clicks, keys, timers and posted messages in the queue, so
        // no new command starts during the wait.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_PAINT)) {
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace qxv::win32
