#include "app.h"

#include <chrono>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/run_log.h"
#include "core/upgrade_settings.h"
#include "session/run_log_frame.h"
#include "ui/window/upgrade_dialog.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv {

bool InitSockets() {
    return StartSockets();
}

bool CQX_Vantorix001App::InitInstance() {
    if (!InitSockets()) {
        ShowMessageBox(kMsgSocketsFailed);
        return false;
    }

    const std::string logName = RunLogFileName(std::chrono::system_clock::now());
    RunLog& log = RunLog::Instance();
    if (!BeginRunLog(log, logName)) {
        ShowMessageBox(RunLogOpenFailedText(logName, log.LastError()));
    }

    {
        // Declared in this order so they go in the reverse one: the window first, the
        // sheet last, since every settings record refers to the sheet's product record.
        CQX_Vantorix_Wizard_Sheet sheet;
        UpgradeSettings settings;
        CQX_Vantorix001Dlg window;
        if (sheet.DoModal() == kIdWizFinish) {
            settings = sheet.GetSettings();
            window.CopySettings(settings);
            // Closing the window stops a running worker and waits for it, so nothing
            // writes to the log once the window's run has returned.
            window.exec();
        }
        EndRunLog(log);
    }
    return false;
}

}  // namespace qxv
