#pragma once
// The main upgrade window (template 102): an information box that the worker writes
// time-stamped lines into, green on black; the text progress bar with the ended run's
// verdict under it; Start, Settings (the way back to the wizard) and Exit; the About box
// from the window menu. It is the workers' report target: a report made on a
// worker thread reaches the window by SendMessageW and is handled on the window's
// thread while the worker waits.
//
// Closing the window by any means while a worker runs asks the worker to stop and waits
// for it to end, still serving the worker's reports, before the window goes away.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/report_target.h"
#include "core/upgrade_settings.h"
#include "session/window_run.h"
#include "ui/win32/text_progress_ctrl.h"

namespace qxv::win32 {

// Window messages by which reports reach the window's thread.
inline constexpr UINT kWmAppendInfoLine = WM_APP + 1;  // lParam: const std::string*
inline constexpr UINT kWmEnableStart = WM_APP + 2;     // wParam: enable
inline constexpr UINT kWmShowMessage = WM_APP + 3;     // lParam: const MessageBoxRequest*
inline constexpr UINT kWmShowVerdict = WM_APP + 4;     // posted: the run may have ended

class CQX_Vantorix001Dlg : public ReportTarget {
  public:
    CQX_Vantorix001Dlg();
    ~CQX_Vantorix001Dlg() override;
    CQX_Vantorix001Dlg(const CQX_Vantorix001Dlg&) = delete;
    CQX_Vantorix001Dlg& operator=(const CQX_Vantorix001Dlg&) = delete;

    // Takes the operator's choices for the runs this window starts; returns 0.
    int CopySettings(const UpgradeSettings& from);
    const UpgradeSettings& Settings() const { return settings; }
    // The way back to the wizard that Settings offers (WindowRun::SetSettingsEditor).
    void SetSettingsEditor(WindowRun::SettingsEditor editor);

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

    void OnStart();     // button 1005
    void OnExit();      // button 1006
    void OnSettings();  // button 1007: the wizard again
    void EnableRunButtons(bool startEnabled);
    void AppendOwnLine(const std::string& line);
    // Shows the ended run's verdict; looks again shortly while the run is finishing.
    void ShowVerdictWhenEnded();
    void ShowVerdict(const WindowVerdict& verdict);
    void ShowMessageOnWindowThread(const MessageBoxRequest& request);
    void Close(INT_PTR result);
    void StopWorkersAndWait();

    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    WindowRun run_;  // the runs and their workers; holds the socket client
    HBRUSH brush = nullptr;
    HFONT boldFont_ = nullptr;  // the verdict's title
    COLORREF verdictColour_ = RGB(0, 0, 0);
    COLORREF infoBackColour = RGB(0, 0, 0);
    COLORREF infoTextColour = RGB(0, 255, 0);
    UpgradeSettings settings;
    HWND infoBox = nullptr;
    CTextProgressCtrl progress;

    std::atomic<HWND> hwnd_{nullptr};
    std::function<void(int)> programEnd_ = [](int code) { std::exit(code); };
    bool closing_ = false;
    bool waiting_ = false;
};

}  // namespace qxv::win32
