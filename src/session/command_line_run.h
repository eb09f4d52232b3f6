#pragma once
// A GUI program started with a package and targets on its command line: the wizard is
// skipped. One target opens the upgrade window as the wizard's Finish would have (the
// run log opened at start, its configuration block, Settings back to the wizard); several
// open the station window. Refusals are the wizard's message boxes. Sheet, Window and
// StationWindow are the face's wizard sheet, upgrade window and station window.

#include <chrono>
#include <functional>
#include <string>

#include "core/file_path.h"
#include "core/message_box.h"
#include "core/run_log.h"
#include "net/socket_startup.h"
#include "package/package_image.h"
#include "session/app_run.h"
#include "session/gui_command_line.h"
#include "session/run_log_frame.h"
#include "session/station_control.h"
#include "session/station_run.h"
#include "session/wizard_targets.h"

namespace qxv {

// How the program ends: 0 when every board was upgraded (or the window closed before a
// run), 1 when one was not, kGuiExitRefused for a refused command line.
struct CommandLineFaces {
    std::string socketsFailedText;
    std::string toolVersion;
    // Starts the one-board window's upgrade once it shows (for --start).
    std::function<void(void* window)> startWhenShown;
    // Asked ten times a second by the windows: a close request from outside (a signal).
    std::function<bool()> closeRequested;
    // Closes the one-board window when closeRequested says so (as its close box would:
    // a running upgrade takes its failure ending first).
    std::function<void(void* window, std::function<bool()> asked)> closeWhenAsked;
};

template <typename Sheet, typename Window>
int RunOneTargetWindow(const GuiCommandLine& line, const CheckedUpgrade& request,
                       const CommandLineFaces& faces) {
    std::string logName = RunLogFileName(std::chrono::system_clock::now());
    if (!line.options.logDir.empty()) {
        logName = PathToUtf8(PathFromUtf8(line.options.logDir) / PathFromUtf8(logName));
    }
    RunLog& log = RunLog::Instance();
    if (!BeginRunLog(log, logName)) {
        ShowMessageBox(RunLogOpenFailedText(logName, log.LastError()));
    }
    Sheet sheet;
    std::string refusal;
    if (!AcceptCommandLinePackage(request, sheet.Flow(), &log, &refusal)) {
        ShowMessageBox(refusal);
        EndRunLog(log);
        return kGuiExitRefused;
    }
    ChooseTargetInFlow(request, line.options, sheet.Flow());
    sheet.Flow().Finish(&log);
    UpgradeSettings settings = sheet.GetSettings();
    if (request.targets.front().link == Link::kTcp) {
        settings.receiverPort = request.targets.front().tcpPort;
    }
    Window window;
    window.CopySettings(settings);
    if (!line.locked) {  // a locked profile's settings stay as they are
        window.SetSettingsEditor([&sheet] { return ReopenWizard(sheet); });
    }
    if (!line.options.report.empty()) {
        // --report: each run's row, as the station writes its boards' (--jobs means
        // nothing for one board).
        const std::shared_ptr<const PackageImage>& package = sheet.Flow().package;
        window.SetRecord({line.options.report, package != nullptr ? package->Sha256Hex() : "",
                          faces.toolVersion, sheet.Flow().signature});
    }
    if (line.start && faces.startWhenShown) {
        faces.startWhenShown(&window);
    }
    if (faces.closeRequested && faces.closeWhenAsked) {
        faces.closeWhenAsked(&window, faces.closeRequested);
    }
    window.DoModal();
    EndRunLog(log);
    return 0;
}

template <typename Sheet, typename Window, typename StationWindow>
int RunCommandLineUpgrade(const GuiCommandLine& line, const CommandLineFaces& faces) {
    CheckedUpgrade request;
    const RequestCheck check = CheckUpgradeOptions(line.options, &request);
    if (check.refusal == RequestCheck::Refusal::kSockets) {
        ShowMessageBox(faces.socketsFailedText);
        return 1;
    }
    if (!check.Accepted()) {
        ShowMessageBox(check.problem);
        return kGuiExitRefused;
    }
    // Continuous mode is the station's: one port with --continuous opens it too.
    if (!OpensStation(request.targets.size()) && !line.options.continuous) {
        return RunOneTargetWindow<Sheet, Window>(line, request, faces);
    }
    WizardFlow flow;
    std::string refusal;
    if (!AcceptCommandLinePackage(request, flow, nullptr, &refusal)) {
        ShowMessageBox(refusal);
        return kGuiExitRefused;
    }
    StationRun run;
    run.start = line.start;
    run.closeRequested = faces.closeRequested;
    run.toolVersion = faces.toolVersion;
    run.profilePath = line.station;
    run.locked = line.locked;
    return RunStationWindow<StationWindow>(request, flow.package, line.options, run);
}

}  // namespace qxv
