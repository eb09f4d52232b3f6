#include "ui/win32/upgrade_window.h"

// <windows.h> renames PostThreadMessage to its wide form; the worker's member of that
// name, declared below, keeps its own.
#undef PostThreadMessage

#include <functional>

#include "core/run_log.h"
#include "core/win32_text.h"
#include "engines/upgrade_worker.h"
#include "ui/win32/about_dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/ui_text.h"

namespace qxv {

namespace {

// While the closing window waits for a worker it serves the worker's reports (sent
// messages) and paints, looking again at least this often.
constexpr DWORD kWorkerPollMs = 5;

void ServeReportsUntil(const std::function<bool()>& done) {
    while (!done()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, kWorkerPollMs, QS_SENDMESSAGE | QS_PAINT, 0);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_PAINT)) {
            DispatchMessageW(&msg);
        }
    }
}

HICON LoadAppIcon(int sizeMetricX, int sizeMetricY) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                         IMAGE_ICON, GetSystemMetrics(sizeMetricX),
                                         GetSystemMetrics(sizeMetricY), LR_DEFAULTCOLOR));
}

}  // namespace

CQX_Vantorix001Dlg::CQX_Vantorix001Dlg()
    : icon(LoadAppIcon(SM_CXICON, SM_CYICON)), smallIcon(LoadAppIcon(SM_CXSMICON, SM_CYSMICON)) {}

CQX_Vantorix001Dlg::~CQX_Vantorix001Dlg() {
    StopWorkersAndWait();
    if (brush != nullptr) {
        DeleteObject(brush);
    }
    if (icon != nullptr) {
        DestroyIcon(icon);
    }
    if (smallIcon != nullptr) {
        DestroyIcon(smallIcon);
    }
}

int CQX_Vantorix001Dlg::CopySettings(const UpgradeSettings& from) {
    settings = from;
    settings.window = this;
    return 0;
}

INT_PTR CQX_Vantorix001Dlg::DoModal(HWND owner) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_QX_VANTORIX001_DIALOG),
                           owner, DialogProc, reinterpret_cast<LPARAM>(this));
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
    if (self == nullptr) {
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        self->infoBox = nullptr;
        return FALSE;
    }
    return self->HandleMessage(message, wParam, lParam);
}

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
            SetWindowLongPtrW(hwnd_.load(), DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(icon));
            return TRUE;
        case kWmAppendInfoLine:
            AppendOnWindowThread(*reinterpret_cast<const std::string*>(lParam));
            return TRUE;
        case kWmEnableStart:
            EnableWindow(GetDlgItem(hwnd_.load(), IDC_START), wParam != 0 && !closing_);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CQX_Vantorix001Dlg::OnInitDialog() {
    HWND hwnd = hwnd_.load();
    infoBox = GetDlgItem(hwnd, IDC_INFO_BOX);
    progress.Attach(GetDlgItem(hwnd, IDC_PROGRESS));

    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
        const std::wstring about = Utf8ToWide(LoadStringUtf8(IDS_ABOUTBOX));
        if (!about.empty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about.c_str());
        }
    }
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    settings.window = this;
    RunLog::Instance();
    infoBackColour = RGB(0, 0, 0);
    infoTextColour = RGB(0, 255, 0);
    brush = CreateSolidBrush(infoBackColour);
    SendMessageW(infoBox, EM_SETREADONLY, TRUE, 0);
    // Lines are appended for as long as the window is open; the edit control's default
    // limit would cut a long run's text off.
    SendMessageW(infoBox, EM_SETLIMITTEXT, 0, 0);
    return TRUE;
}

void CQX_Vantorix001Dlg::OnCommand(int id) {
    switch (id) {
        case IDC_START:
            OnStart();
            break;
        case IDC_EXIT:
            OnExit();
            break;
        case IDM_ABOUTBOX:
            CAboutDlg::DoModal(hwnd_.load());
            break;
        case IDOK:
        case IDCANCEL:
            Close(id);
            break;
        default:
            break;
    }
}

bool CQX_Vantorix001Dlg::OnSysCommand(WPARAM command) {
    if ((command & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg::DoModal(hwnd_.load());
        return true;
    }
    return false;
}

INT_PTR CQX_Vantorix001Dlg::OnCtlColor(HDC dc, HWND control) {
    if (control != infoBox || infoBox == nullptr) {
        return FALSE;
    }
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
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon);
    EndPaint(hwnd, &ps);
}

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
    const std::wstring text = Utf8ToWide(line);
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(infoBox));
    SendMessageW(infoBox, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(infoBox, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const LRESULT lines = SendMessageW(infoBox, EM_GETLINECOUNT, 0, 0);
    SendMessageW(infoBox, EM_LINESCROLL, 0, lines);
}

intptr_t CQX_Vantorix001Dlg::SendProgressMessage(unsigned message, uintptr_t wParam,
                                                 intptr_t lParam) {
    HWND control = progress.Handle();
    if (control == nullptr || hwnd_.load() == nullptr) {
        return 0;
    }
    return SendMessageW(control, message, wParam, lParam);
}

void CQX_Vantorix001Dlg::EnableStart(bool enable) {
    if (HWND hwnd = hwnd_.load()) {
        SendMessageW(hwnd, kWmEnableStart, enable ? 1 : 0, 0);
    }
}

void CQX_Vantorix001Dlg::RetireCurrentWorker() {
    if (worker_) {
        worker_->PostQuit();
        retired_.push_back(std::move(worker_));
    }
    masterWorker = nullptr;
    slaveWorker = nullptr;
    // Workers that have ended can go; the others are collected later or at close.
    std::erase_if(retired_, [](const std::unique_ptr<UpgradeWorker>& w) {
        if (!w->IsFinished()) {
            return false;
        }
        w->Join();
        return true;
    });
}

void CQX_Vantorix001Dlg::OnStart() {
    if (closing_) {
        return;
    }
    settings.window = this;
    std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(settings, &socketClient);
    if (!worker || !worker->CreateThread()) {
        return;
    }
    RetireCurrentWorker();
    worker_ = std::move(worker);
    masterWorker = dynamic_cast<CQX_Config_Thread_Zephra_As_Master*>(worker_.get());
    slaveWorker = dynamic_cast<CQX_Config_Thread_Zephra_As_Slave*>(worker_.get());
    EnableWindow(GetDlgItem(hwnd_.load(), IDC_START), FALSE);
    worker_->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart, 0);
}

void CQX_Vantorix001Dlg::OnExit() {
    if (settings.linkType == kLinkTcp) {
        socketClient.Disconnect();
    } else if (settings.linkType == kLinkCom && masterWorker != nullptr) {
        worker_->PostQuit();
    }
    Close(IDOK);
}

void CQX_Vantorix001Dlg::Close(INT_PTR result) {
    if (waiting_) {
        return;  // already closing: the first request finishes the job
    }
    waiting_ = true;
    StopWorkersAndWait();
    waiting_ = false;
    EndDialog(hwnd_.load(), result);
    closing_ = false;
}

bool CQX_Vantorix001Dlg::AllWorkersFinished() const {
    if (worker_ && !worker_->IsFinished()) {
        return false;
    }
    for (const auto& w : retired_) {
        if (!w->IsFinished()) {
            return false;
        }
    }
    return true;
}

void CQX_Vantorix001Dlg::StopWorkersAndWait() {
    closing_ = true;
    if (HWND hwnd = hwnd_.load()) {
        EnableWindow(GetDlgItem(hwnd, IDC_START), FALSE);
    }
    if (worker_ && !worker_->IsFinished() && !worker_->RunFinished()) {
        worker_->RequestStop();
        socketClient.Disconnect();
    }
    // The run ends through its own ending before the thread is told to quit; a worker
    // left idle after a run only needs the quit.
    ServeReportsUntil(
        [this] { return !worker_ || worker_->IsFinished() || worker_->RunFinished(); });
    if (worker_) {
        worker_->PostQuit();
    }
    ServeReportsUntil([this] { return AllWorkersFinished(); });
    if (worker_) {
        worker_->Join();
    }
    for (auto& w : retired_) {
        w->Join();
    }
    worker_.reset();
    retired_.clear();
    masterWorker = nullptr;
    slaveWorker = nullptr;
}

}  // namespace qxv
