#include "ui/win32/app.h"

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on

#include <chrono>

#include "core/message_box.h"
#include "core/run_log.h"
#include "core/upgrade_settings.h"
#include "core/win32_text.h"
#include "net/socket_startup.h"
#include "session/control_ids.h"
#include "session/run_log_frame.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/upgrade_window.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv {

bool CQX_Vantorix001App::InitInstance() {
    // The dialogs' classes, the IP address control's among them.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);
    InstallWin32MessageBoxes();

    if (!StartSockets()) {
        ShowMessageBox(LoadStringUtf8(QXV_IDS_SOCKETS_FAILED));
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
            window.DoModal();
        }
        EndRunLog(log);
    }
    return false;
}

}  // namespace qxv
