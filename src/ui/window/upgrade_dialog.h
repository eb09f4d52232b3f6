#pragma once
// The main upgrade window: an information box that the worker writes time-stamped lines
// into, the text progress bar with the ended run's verdict under it, Start, Settings (the
// way back to the wizard) and Exit. It is the workers' report target: a call made on a
// worker thread runs on the window's thread while the worker waits.
//
// What Start, Settings, Exit and closing do is the session's (session/window_session.h);
// this window passes its events in and moves the session's decisions into its widgets.

#include <QDialog>
#include <QIcon>
#include <QPlainTextEdit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/report_target.h"
#include "core/upgrade_settings.h"
#include "session/control_ids.h"
#include "session/window_run.h"
#include "session/window_session.h"
#include "session/window_view.h"
#include "ui/window/text_progress_ctrl.h"

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTimer;

namespace qxv {
class UpgradeWorker;
class CQX_Config_Thread_Zephra_As_Master;
class CQX_Config_Thread_Zephra_As_Slave;
}  // namespace qxv

namespace qxv::qt {

class CQX_Vantorix001Dlg : public QDialog, public ReportTarget, private WindowFace {
    Q_OBJECT
  public:
    explicit CQX_Vantorix001Dlg(QWidget* parent = nullptr);
    ~CQX_Vantorix001Dlg() override;

    // Takes the operator's choices for the runs this window starts.
    int CopySettings(const UpgradeSettings& from);
    const UpgradeSettings& Settings() const { return session_.Settings(); }
    // The way back to the wizard that Settings offers (WindowRun::SetSettingsEditor).
    void SetSettingsEditor(WindowRun::SettingsEditor editor);
    // A record row for every run that ends (WindowRun::SetRecord).
    void SetRecord(WindowRecord record) { session_.SetRecord(std::move(record)); }
    // Runs the window modally.
    int DoModal() { return exec(); }

    // ReportTarget; safe from any thread.
    void AppendInfoLine(const std::string& line) override;
    void SetProgressRange(int32_t max) override;
    void SetProgressPos(int32_t pos) override;
    void SetBarColour(uint32_t colour) override;
    void EnableStart(bool enable) override;
    // A message box for the operator; one that ends the program ends it once closed.
    void ShowMessage(const MessageBoxRequest& request) override;
    // What ends the program after such a box (std::exit by default); a test sets its own.
    void SetProgramEnd(std::function<void(int code)> end) { programEnd_ = std::move(end); }

    void OnStart();                  // button 1005
    void OnExit();                   // button 1006
    void OnSettings();               // button 1007: the wizard again
    void OnSysCommand(unsigned id);  // the window menu; 16 opens the About box
    void ShowAbout();

    QPlainTextEdit* InfoBox() const { return infoBox; }
    CTextProgressCtrl* Progress() const { return progress; }
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* ExitButton() const { return exitButton_; }
    QPushButton* SettingsButton() const { return settingsButton_; }
    // The verdict under the bar: its title and its explanation.
    QLabel* VerdictTitle() const { return verdictTitle_; }
    QLabel* VerdictText() const { return verdictText_; }
    QMenu* WindowMenu() const { return windowMenu_; }
    // The target the next Start uses.
    QLabel* TargetLabel() const { return targetLabel_; }
    QPushButton* LogFolderButton() const { return logFolderButton_; }
    // Closing during a run asks first; ask answers whether to close (a box by default, a
    // test sets its own).
    void SetCloseQuestion(std::function<bool()> ask) { closeQuestion_ = std::move(ask); }
    // What opens the run log's folder (the desktop's file manager by default).
    void SetFolderOpener(std::function<void(const QString&)> open) {
        folderOpener_ = std::move(open);
    }
    // Puts the wait line under the bar now instead of at the next tick.
    void RefreshWaitStatus();
    // A run's worker is still alive (running, or idle after a run on the TCP link).
    bool HasLiveWorker() const;

    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    template <typename F>
    void OnUiThread(F&& call);
    // WindowFace
    void ShowRunButtons(bool startEnabled, bool settingsEnabled) override;
    void ShowVerdict(const WindowVerdict& verdict) override;
    void AppendOwnLine(const std::string& line) override;
    void CallVerdictDueAfter(int delayMs) override;
    void ServeReportsUntil(const std::function<bool()>& done) override;
    void EndModal(int result) override;
    void ShowBar(const std::vector<BarMessage>& messages) override;
    void ShowTarget(const std::string& text) override;
    void StartWaitClock() override;
    bool ConfirmClose() override;
    void OpenLogFolder();
    void LayOut();

    QIcon icon;
    WindowSession session_{*this, *this};  // the window's behaviour, its runs and settings
    QBrush brush;
    uint32_t infoBackColour = 0x000000;
    uint32_t infoTextColour = 0x00FF00;
    QPlainTextEdit* infoBox = nullptr;
    CTextProgressCtrl* progress = nullptr;

    QPushButton* startButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QLabel* verdictTitle_ = nullptr;
    QLabel* verdictText_ = nullptr;
    QLabel* targetLabel_ = nullptr;
    QPushButton* logFolderButton_ = nullptr;
    QTimer* waitTimer_ = nullptr;
    QFont statusFont_;
    QFont verdictFont_;
    std::function<bool()> closeQuestion_;
    std::function<void(const QString&)> folderOpener_;
    QToolButton* menuButton_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    std::function<void(int)> programEnd_ = [](int code) { std::exit(code); };
    bool centred_ = false;
};

}  // namespace qxv::qt
