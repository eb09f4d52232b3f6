#pragma once
// The main upgrade window: an information box that the worker writes time-stamped lines
// into, the text progress bar, Start and Exit. It is the workers' report target: a call
// made on a worker thread runs on the window's thread while the worker waits.
//
// Closing the window by any means while a worker runs asks the worker to stop and waits
// for it to end, with the window's thread still handling events (the worker may be in
// the middle of a report to the window), before the window goes away.

#include <QDialog>
#include <QIcon>
#include <QPlainTextEdit>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/report_target.h"
#include "core/upgrade_settings.h"
#include "net/socket_comm.h"
#include "ui/window/text_progress_ctrl.h"

class QMenu;
class QPushButton;
class QToolButton;

namespace qxv {

class UpgradeWorker;
class CQX_Config_Thread_Zephra_As_Master;
class CQX_Config_Thread_Zephra_As_Slave;

inline constexpr int kIdInfoBox = 1003;
inline constexpr int kIdProgress = 1004;
inline constexpr int kIdStart = 1005;
inline constexpr int kIdExit = 1006;
inline constexpr unsigned kIdmAboutBox = 16;

class CQX_Vantorix001Dlg : public QDialog, public ReportTarget {
    Q_OBJECT
  public:
    explicit CQX_Vantorix001Dlg(QWidget* parent = nullptr);
    ~CQX_Vantorix001Dlg() override;

    // Takes the operator's choices for the runs this window starts.
    int CopySettings(const UpgradeSettings& from);
    const UpgradeSettings& Settings() const { return settings; }

    // ReportTarget; safe from any thread.
    void AppendInfoLine(const std::string& line) override;
    intptr_t SendProgressMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void EnableStart(bool enable) override;

    void OnStart();                  // button 1005
    void OnExit();                   // button 1006
    void OnSysCommand(unsigned id);  // the window menu; 16 opens the About box
    void ShowAbout();

    QPlainTextEdit* InfoBox() const { return infoBox; }
    CTextProgressCtrl* Progress() const { return progress; }
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* ExitButton() const { return exitButton_; }
    QMenu* WindowMenu() const { return windowMenu_; }
    // A run's worker is still alive (running, or idle after a run on the TCP link).
    bool HasLiveWorker() const;

    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    template <typename F>
    void OnUiThread(F&& call);
    void StopWorkersAndWait();
    void RetireCurrentWorker();
    bool AllWorkersFinished() const;

    QIcon icon;
    CSocketManager socketClient;
    QBrush brush;
    uint32_t infoBackColour = 0x000000;
    uint32_t infoTextColour = 0x00FF00;
    UpgradeSettings settings;
    CQX_Config_Thread_Zephra_As_Master* masterWorker = nullptr;
    CQX_Config_Thread_Zephra_As_Slave* slaveWorker = nullptr;
    QPlainTextEdit* infoBox = nullptr;
    CTextProgressCtrl* progress = nullptr;

    QPushButton* startButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    std::unique_ptr<UpgradeWorker> worker_;
    std::vector<std::unique_ptr<UpgradeWorker>> retired_;  // earlier runs, told to quit
    bool closing_ = false;
    bool waiting_ = false;
    bool centred_ = false;
};

}  // namespace qxv
