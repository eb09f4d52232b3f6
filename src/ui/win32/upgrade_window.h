#pragma once
// The main upgrade window (template 102): an information box that the worker writes
// time-stamped lines into, green on black; the text progress bar; Start and Exit; the
// About box from the window menu. It is the workers' report target: a report made on a
// worker thread reaches the window by SendMessageW and is handled on the window's
// thread while the worker waits.
//
// Closing the window by any means while a worker runs asks the worker to stop and waits
// for it to end, still serving the worker's reports, before the window goes away.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/report_target.h"
#include "core/upgrade_settings.h"
#include "net/socket_comm.h"
#include "ui/win32/text_progress_ctrl.h"

namespace qxv {

class UpgradeWorker;
class CQX_Config_Thread_Zephra_As_Master;
class CQX_Config_Thread_Zephra_As_Slave;

// Window messages by which reports reach the window's thread.
inline constexpr UINT kWmAppendInfoLine = WM_APP + 1;  // lParam: const std::string*
inline constexpr UINT kWmEnableStart = WM_APP + 2;     // wParam: enable

class CQX_Vantorix001Dlg : public ReportTarget {
  public:
    CQX_Vantorix001Dlg();
    ~CQX_Vantorix001Dlg() override;
    CQX_Vantorix001Dlg(const CQX_Vantorix001Dlg&) = delete;
    CQX_Vantorix001Dlg& operator=(const CQX_Vantorix001Dlg&) = delete;

    // Takes the operator's choices for the runs this window starts; returns 0.
    int CopySettings(const UpgradeSettings& from);
    const UpgradeSettings& Settings() const { return settings; }

    // Runs the window modally; returns how it was closed (IDOK or IDCANCEL).
    INT_PTR DoModal(HWND owner = nullptr);
    HWND Handle() const { return hwnd_.load(); }

    // ReportTarget; safe from any thread while the window is open.
    void AppendInfoLine(const std::string& line) override;
    intptr_t SendProgressMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void EnableStart(bool enable) override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnCommand(int id);
    bool OnSysCommand(WPARAM command);
    INT_PTR OnCtlColor(HDC dc, HWND control);
    void OnPaintIconic();
    void AppendOnWindowThread(const std::string& line);

    void OnStart();  // button 1005
    void OnExit();   // button 1006
    void Close(INT_PTR result);
    void RetireCurrentWorker();
    void StopWorkersAndWait();
    bool AllWorkersFinished() const;

    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    CSocketManager socketClient;
    HBRUSH brush = nullptr;
    COLORREF infoBackColour = RGB(0, 0, 0);
    COLORREF infoTextColour = RGB(0, 255, 0);
    UpgradeSettings settings;
    CQX_Config_Thread_Zephra_As_Master* masterWorker = nullptr;
    CQX_Config_Thread_Zephra_As_Slave* slaveWorker = nullptr;
    HWND infoBox = nullptr;
    CTextProgressCtrl progress;

    std::atomic<HWND> hwnd_{nullptr};
    std::unique_ptr<UpgradeWorker> worker_;
    std::vector<std::unique_ptr<UpgradeWorker>> retired_;  // earlier runs, told to quit
    bool closing_ = false;
    bool waiting_ = false;
};

}  // namespace qxv
