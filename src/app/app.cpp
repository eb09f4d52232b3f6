/*
 * Starts the Qt windows in two ways: a command line leads straight to the upgrade window, while
 * InitInstance goes through the wizard first. Both hand the window classes to shared run templates
 * and pass CloseSignalRaised along. The callbacks get the window as void* and cast it back to the
 * dialog.
 */
#include "app.h"

#include <QTimer>

#include "close_signal.h"
#include "core/app_info.h"
#include "session/app_run.h"
#include "session/command_line_run.h"
#include "ui/window/station_window.h"
#include "ui/window/upgrade_dialog.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

bool InitSockets() {
    return StartSockets();
}

int RunCommandLineUpgrade(const GuiCommandLine& line) {
    InstallCloseSignals();
    CommandLineFaces faces;
    faces.socketsFailedText = kMsgSocketsFailed;
    faces.toolVersion = QXV_VERSION;
    faces.startWhenShown = [](void* window) {
        auto* dialog = static_cast<CQX_Vantorix001Dlg*>(window);
        // A zero timer calls OnStart from the event loop, after this callback has returned; with
        // dialog as its context, the call is dropped if the dialog goes first.
        QTimer::singleShot(0, dialog, [dialog] { dialog->OnStart(); });
    };
    faces.closeRequested = CloseSignalRaised;
    faces.closeWhenAsked = [](void* window, std::function<bool()> asked) {
        auto* dialog = static_cast<CQX_Vantorix001Dlg*>(window);
        auto* timer = new QTimer(dialog);
        QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, asked] {
            if (asked()) {
                // Stopped first, so no later tick can reject the dialog again.
                timer->stop();
                dialog->SetCloseQuestion([] { return true; });  // a signal asks nobody
                dialog->reject();
            }
        });
        timer->start(100);
    };
    return qxv::RunCommandLineUpgrade<CQX_Vantorix_Wizard_Sheet, CQX_Vantorix001Dlg,
                                      qt::StationWindow>(line, faces);
}

bool CQX_Vantorix001App::InitInstance() {
    // The station the wizard opens closes on SIGTERM and SIGHUP as the command line's
    // does; the wizard and the one-board window keep the system's handling.
    StationRun station;
    station.toolVersion = QXV_VERSION;
    station.closeRequested = CloseSignalRaised;
    // Passed as a function, not called here: the handlers go in only when the station code calls
    // it.
    station.watchClose = InstallCloseSignals;
    RunWizardThenWindow<CQX_Vantorix_Wizard_Sheet, CQX_Vantorix001Dlg, qt::StationWindow>(
        kMsgSocketsFailed, station);
    return false;
}

}  // namespace qxv::qt
