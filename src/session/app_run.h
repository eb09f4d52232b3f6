#pragma once
// The GUI program's run from start to end, for every GUI: sockets, the run log's first
// line, the wizard and, after Finish, the upgrade window with the wizard's settings, then
// the log's last line. Sheet and Window are the face's wizard sheet and upgrade window.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include "core/file_path.h"
#include "core/message_box.h"
#include "core/run_log.h"
#include "core/upgrade_settings.h"
#include "net/socket_startup.h"
#include "session/control_ids.h"
#include "session/run_log_frame.h"
#include "session/station_run.h"
#include "session/wizard_flow.h"
#include "session/wizard_targets.h"

namespace qxv {

// The wizard run again over the choices it holds: the new settings after Finish (whose
// configuration block the run log then holds); after Cancel the choices are put back as
// they were, since a page may have changed them already (a package accepted, a rate
// chosen), and nothing is given.
template <typename Sheet>
std::optional<UpgradeSettings> ReopenWizard(Sheet& sheet) {
    const WizardFlow before = sheet.Flow();
    if (sheet.DoModal() == kIdWizFinish) {
        return sheet.GetSettings();
    }
    sheet.Flow() = before;
    return std::nullopt;
}

// socketsFailedText: what the operator is told when the sockets cannot be started (no log
// is written then). StationWindow: the face's station window, which the wizard opens on
// several targets (void: the face's wizard names one), with station's version and close
// request.
template <typename Sheet, typename Window, typename StationWindow = void>
void RunWizardThenWindow(const std::string& socketsFailedText, StationRun station = {}) {
    if (!StartSockets()) {
        ShowMessageBox(socketsFailedText);
        return;
    }
    const std::string logName = RunLogFileName(std::chrono::system_clock::now());
    // The folder the run log goes to; a station's board logs and record go beside it,
    // wherever the wizard's file dialog leaves the current folder.
    std::error_code noFolder;
    const std::filesystem::path logFolder = std::filesystem::current_path(noFolder);
    RunLog& log = RunLog::Instance();
    if (!BeginRunLog(log, logName)) {
        ShowMessageBox(RunLogOpenFailedText(logName, log.LastError()));
    }
    // Declared in this order so they go in the reverse one: the window first, the sheet
    // last, since every settings record refers to the sheet's product record.
    Sheet sheet;
    UpgradeSettings settings;
    Window window;
    if (sheet.DoModal() != kIdWizFinish) {
        EndRunLog(log);
        return;
    }
    if constexpr (!std::is_void_v<StationWindow>) {
        UpgradeOptions options = WizardUpgradeOptions(sheet.Flow());
        if (OpensStation(options.ports.size() + options.tcps.size())) {
            options.logDir = PathToUtf8(logFolder);
            CheckedUpgrade request;
            const RequestCheck check = CheckUpgradeOptions(options, &request);
            if (check.Accepted()) {
                station.start = false;
                RunStationWindow<StationWindow>(request, sheet.Flow().package, options, station);
            } else {
                ShowMessageBox(check.problem);
            }
            EndRunLog(log);
            return;
        }
    }
    settings = sheet.GetSettings();
    window.CopySettings(settings);
    window.SetSettingsEditor([&sheet] { return ReopenWizard(sheet); });
    // Closing the window stops a running worker and waits for it, so nothing writes to
    // the log once the window's run has returned.
    window.DoModal();
    EndRunLog(log);
}

}  // namespace qxv
