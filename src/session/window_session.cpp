#include "session/window_session.h"

#include <chrono>

#include "core/run_log.h"

namespace qxv {

WindowSession::WindowSession(WindowFace& face, ReportTarget& target)
    : face_(face), target_(target) {
    settings_.window = &target_;
}

int WindowSession::CopySettings(const UpgradeSettings& from) {
    settings_ = from;
    settings_.window = &target_;
    face_.ShowTarget(TargetText(settings_));
    return 0;
}

std::optional<std::string> WindowSession::WaitStatusLine() const {
    if (!run_.RunInProgress()) {
        return std::nullopt;
    }
    return run_.WaitStatus(std::chrono::steady_clock::now());
}

void WindowSession::SetSettingsEditor(WindowRun::SettingsEditor editor) {
    run_.SetSettingsEditor(std::move(editor));
    ShowButtons();
}

void WindowSession::ShowButtons() {
    const bool enabled = startEnabled_ && !closing_;
    settingsOffered_ = run_.OffersSettings(enabled);
    face_.ShowRunButtons(enabled, settingsOffered_);
}

void WindowSession::Opened() {
    ShowButtons();
    face_.ShowTarget(TargetText(settings_));
    AppendOwnLine(RunLogPathLine(RunLog::Instance()));
}

void WindowSession::AppendOwnLine(const std::string& line) {
    if (!line.empty()) {
        face_.AppendOwnLine(line);
    }
}

void WindowSession::OnStart() {
    if (closing_) {
        return;
    }
    settings_.window = &target_;
    if (run_.Start(settings_)) {
        StartEnabled(false);
        face_.ShowVerdict({});
        face_.ShowBar(BarAtStart());
        face_.StartWaitClock();
        // The worker's first report waits for this handler to return.
        AppendOwnLine(run_.RunOpeningLine());
    }
}

void WindowSession::OnSettings() {
    if (closing_ || !settingsOffered_) {
        return;
    }
    face_.HoldInput(true);
    if (run_.EditSettings(settings_)) {
        // The old verdict was about the old choices.
        face_.ShowVerdict({});
        face_.ShowBar(BarAtStart());
    }
    settings_.window = &target_;
    face_.HoldInput(false);
    face_.ShowTarget(TargetText(settings_));
}

void WindowSession::OnExit() {
    if (run_.CloseAsksFirst() && !face_.ConfirmClose()) {
        return;
    }
    run_.Exit(settings_.linkType);
    asked_ = true;
    Close(kWindowResultOk);
}

void WindowSession::Close(int result) {
    if (closing_) {
        return;  // already closing: the first request finishes the job
    }
    // A run in progress is abandoned only when the operator says so.
    if (!asked_ && run_.CloseAsksFirst() && !face_.ConfirmClose()) {
        return;
    }
    asked_ = false;
    StopRunsAndWait();
    face_.EndModal(result);
    // Nothing runs any more; a window shown again starts afresh.
    closing_ = false;
    startEnabled_ = true;
    ShowButtons();
}

void WindowSession::StopRunsAndWait() {
    closing_ = true;
    ShowButtons();
    run_.BeginClose();
    face_.ServeReportsUntil([this] { return run_.CloseStep(); });
}

void WindowSession::StartEnabled(bool enable) {
    startEnabled_ = enable;
    ShowButtons();
    if (enable) {
        // After the worker's report has returned: its ending follows at once.
        face_.CallVerdictDueAfter(0);
    }
}

void WindowSession::VerdictDue() {
    if (const std::optional<WindowVerdict> verdict = run_.TakeVerdict()) {
        face_.ShowVerdict(*verdict);
    } else if (run_.AwaitsVerdict() && !closing_) {
        face_.CallVerdictDueAfter(kVerdictPollMs);
    }
}

}  // namespace qxv
