#pragma once
// The main upgrade window (template 102): an information box that the worker writes
// time-stamped lines into, green on black; the text progress bar with the ended run's
// verdict under it; Start, Settings (the way back to the wizard) and Exit; the About box
// from the window menu. It is the workers' report target: a report made on a
// worker thread reaches the window by SendMessageW and is handled on the window's
// thread while the worker waits.
//
// What Start, Settings, Exit and closing do is the session's (session/window_session.h);
// this window passes its events in and moves the session's decisions into its controls.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/report_target.h"
#include "core/upgrade_settings.h"
#include "session/window_run.h"
#include "session/window_session.h"
#include "session/window_view.h"
#include "ui/win32/text_progress_ctrl.h"

namespace qxv::win32 {

// Window messages by which reports reach the window's thread.
inline constexpr UINT kWmAppendInfoLine = WM_APP + 1;  // lParam: const std::string*
inline constexpr UINT kWmEnableStart = WM_APP + 2;     // wParam: enable
inline constexpr UINT kWmShowMessage = WM_APP + 3;     // lParam: const MessageBoxRequest*
inline constexpr UINT kWmShowVerdict = WM_APP + 4;     // posted: the run may have ended

class CQX_Vantorix001Dlg : public ReportTarget, private WindowFace {
  public:
    CQX_Vantorix001Dlg();
    ~CQX_Vantorix001Dlg() override;
    CQX_Vantorix001Dlg(const CQX_Vantorix001Dlg&) = delete;
    CQX_Vantorix001Dlg& operator=(const CQX_Vantorix001Dlg&) = delete;

    // Takes the operator's choices for the runs this window starts; returns 0.
    int CopySettings(const UpgradeSettings& from);
    const UpgradeSettings& Settings() const { return session_.Settings(); }
    // The way back to the wizard that Settings offers (WindowRun::SetSettingsEditor).
    void SetSettingsEditor(WindowRun::SettingsEditor editor);
    // A record row for every run that ends (WindowRun::SetRecord).
    void SetRecord(WindowRecord record) { session_.SetRecord(std::move(record)); }

    // Runs the window modally; returns how it was closed (IDOK or IDCANCEL).
    INT_PTR DoModal(HWND owner = nullptr);
    HWND Handle() const { return hwnd_.load(); }

    // ReportTarget; safe from any thread while the window is open.
    void AppendInfoLine(const std::string& line) override;
    void SetProgressRange(int32_t max) override;
    void SetProgressPos(int32_t pos) override;
    void SetBarColour(uint32_t colour) override;
    void EnableStart(bool enable) override;
    // A message box over the window; one that ends the program ends it once closed.
    void ShowMessage(const MessageBoxRequest& request) override;
    // What ends the program after such a box (std::exit by default); a test sets its own.
    void SetProgramEnd(std::function<void(int code)> end) { programEnd_ = std::move(end); }

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnCommand(int id);
    bool OnSysCommand(WPARAM command);
    INT_PTR OnCtlColor(HDC dc, HWND control);
    void OnPaintIconic();
    void AppendOnWindowThread(const std::string& line);
    // A message to the progress bar, sent from the reporting thread; nothing once closed.
    void SendToProgress(unsigned message, uintptr_t wParam, intptr_t lParam);

    void RefreshWaitStatus();
    void OpenLogFolder();
    void ShowMessageOnWindowThread(const MessageBoxRequest& request);
    // WindowFace
    void ShowRunButtons(bool startEnabled, bool settingsEnabled) override;
    void ShowVerdict(const WindowVerdict& verdict) override;
    void AppendOwnLine(const std::string& line) override;
    void CallVerdictDueAfter(int delayMs) override;
    void ServeReportsUntil(const std::function<bool()>& done) override;
    void EndModal(int result) override;
    void HoldInput(bool hold) override;
    void ShowBar(const std::vector<BarMessage>& messages) override;
    void ShowTarget(const std::string& text) override;
    void StartWaitClock() override;
    // Closing during a run asks the operator first; true when the window may close.
    bool ConfirmClose() override;

    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    WindowSession session_{*this, *this};  // the window's behaviour, its runs and settings
    HBRUSH brush = nullptr;
    HFONT boldFont_ = nullptr;     // a wait's line under the bar
    HFONT verdictFont_ = nullptr;  // the verdict's title, large
    COLORREF verdictColour_ = RGB(0, 0, 0);
    COLORREF infoBackColour = RGB(0, 0, 0);
    COLORREF infoTextColour = RGB(0, 255, 0);
    HWND infoBox = nullptr;
    CTextProgressCtrl progress;

    std::atomic<HWND> hwnd_{nullptr};
    std::function<void(int)> programEnd_ = [](int code) { std::exit(code); };
};

}  // namespace qxv::win32
