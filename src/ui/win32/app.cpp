#include "ui/win32/app.h"

#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <vector>

#include "core/win32_text.h"
#include "session/app_run.h"
#include "session/control_ids.h"
#include "session/gui_language.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/upgrade_window.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::win32 {

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            arguments.push_back(WideToUtf8(words[i]));
        }
        LocalFree(words);
    }
    return arguments;
}

void ChooseDisplayLanguage() {
    SetGuiLanguage(ProgramArguments());
}

bool CQX_Vantorix001App::InitInstance() {
    // The dialogs' classes, the IP address control's among them.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);
    InstallWin32MessageBoxes();

    RunWizardThenWindow<CQX_Vantorix_Wizard_Sheet, CQX_Vantorix001Dlg>(
        LoadStringUtf8(QXV_IDS_SOCKETS_FAILED));
    return false;
}

}  // namespace qxv::win32
