#pragma once
// The upgrade window's behaviour, written once for every face: Start, Settings (the way
// back to the wizard), Exit, closing by any means while a run is in progress, and the
// verdict of a run that has ended. A face (the Qt dialog, the Win32 dialog) owns one,
// passes each of its events in (on the window's thread) and moves what the session
// decides into its widgets through WindowFace.
//
// States and events:
//
//   idle (Start enabled) --Start--> running (Start and Settings disabled; the bar from
//       empty and blue, the verdict cleared, the wait clock running)
//   running --the worker's EnableStart(true)--> idle, then the verdict once the run's
//       ending is done (looked for again every few milliseconds until it is)
//   idle --Settings--> the wizard over the window; Finish replaces the settings (and
//       clears the old verdict and bar)
//   any --Exit--> while a run is in progress the operator is asked first (no: nothing
//       happens); the link's exit (TCP: the connection closed; COM: the master worker
//       told to quit), then closing
//   any --close (Exit, the close box, Escape, Enter)--> while a run is in progress the
//       operator is asked first (unless Exit asked already); closing: Start and Settings
//       disabled, a run in progress asked to stop; the window keeps serving the
//       workers' reports until every worker has ended, then the face ends its modal run;
//       a second close request meanwhile is ignored. A window shown again starts idle.
//
// Where a face adds behaviour of its own, it belongs here, so the other face has it too.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/report_target.h"
#include "core/upgrade_settings.h"
#include "session/window_run.h"
#include "session/window_view.h"
#include "session/window_words.h"

namespace qxv {

// How a window that ends with Exit ends its modal run (the dialogs' OK, 1).
inline constexpr int kWindowResultOk = 1;
// How soon the window looks again for the verdict of a run whose last report has come
// but whose ending has not.
inline constexpr int kVerdictPollMs = 10;

// What the session asks of its window; every call on the window's thread.
class WindowFace {
  public:
    virtual ~WindowFace() = default;
    // Start and Settings enabled or not.
    virtual void ShowRunButtons(bool startEnabled, bool settingsEnabled) = 0;
    // The verdict under the bar; an empty one clears it.
    virtual void ShowVerdict(const WindowVerdict& verdict) = 0;
    // A line of the window's own (not empty, without CR LF), into the box now.
    virtual void AppendOwnLine(const std::string& line) = 0;
    // Calls the session's VerdictDue() after delayMs; 0: once the report being handled
    // has returned.
    virtual void CallVerdictDueAfter(int delayMs) = 0;
    // Serves the workers' reports (and paints) until done() returns true.
    virtual void ServeReportsUntil(const std::function<bool()>& done) = 0;
    // Ends the window's modal run with result.
    virtual void EndModal(int result) = 0;
    // The wizard is open over the program: the window takes no input until false.
    virtual void HoldInput(bool hold) { (void)hold; }
    // Messages to the window's progress bar (session/window_view.h).
    virtual void ShowBar(const std::vector<BarMessage>& messages) = 0;
    // The target the next Start uses.
    virtual void ShowTarget(const std::string& text) = 0;
    // A run has started: the face follows WaitStatusLine() until its verdict is shown.
    virtual void StartWaitClock() = 0;
    // Asks the operator whether a run in progress may be abandoned; true for yes.
    virtual bool ConfirmClose() = 0;
};

class WindowSession {
  public:
    // target: where the window's workers report (the face itself).
    WindowSession(WindowFace& face, ReportTarget& target);
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // The operator's choices for the runs this window starts; returns 0.
    int CopySettings(const UpgradeSettings& from);
    const UpgradeSettings& Settings() const { return settings_; }
    // The way back to the wizard that Settings offers.
    void SetSettingsEditor(WindowRun::SettingsEditor editor);
    // A record row for every run that ends (WindowRun::SetRecord).
    void SetRecord(WindowRecord record) { run_.SetRecord(std::move(record)); }
    // The face's widgets exist: the buttons as the session stands, and the box's first
    // line, where the run log is.
    void Opened();

    // The face's events.
    void OnStart();
    void OnSettings();
    void OnExit();
    // Any request to close the window, with the result its modal run ends with.
    void Close(int result);
    // Closing without ending a modal run (the face goes away): every worker ends, and
    // the session stays closing.
    void StopRunsAndWait();
    // The workers' EnableStart, moved to the window's thread by the face.
    void StartEnabled(bool enable);
    // The face's call back for CallVerdictDueAfter.
    void VerdictDue();

    bool Closing() const { return closing_; }
    bool HasLiveWorker() const { return run_.HasLiveWorker(); }
    // While a run is in progress: what it waits for (empty when it waits for nothing the
    // window speaks of); nothing otherwise.
    std::optional<std::string> WaitStatusLine() const;

  private:
    void ShowButtons();
    void AppendOwnLine(const std::string& line);

    WindowFace& face_;
    ReportTarget& target_;
    WindowRun run_;  // the workers and the socket client lent to each slave worker
    UpgradeSettings settings_;
    bool startEnabled_ = true;      // as the worker left it
    bool settingsOffered_ = false;  // as last shown
    bool closing_ = false;          // the runs are being stopped; close requests are ignored
    bool asked_ = false;            // Exit has asked the operator already
};

}  // namespace qxv
