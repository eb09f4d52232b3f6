/*
 * Starts the Windows program and takes one of two routes: a command line that asks for an upgrade
 * runs directly, anything else goes through the wizard. Controls and message boxes are set up
 * first, since even a refused command line shows a box. Every route ends with InitInstance
 * returning false; the result is left in exitCode_.
 */
#include "ui/win32/app.h"

#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <vector>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/win32_text.h"
#include "session/app_run.h"
#include "session/command_line_run.h"
#include "session/control_ids.h"
#include "session/gui_language.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/station_window.h"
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
        // The array and its strings are one block, so a single LocalFree releases both.
        LocalFree(words);
    }
    return arguments;
}

namespace {

// The upgrade window that --start starts once it is open.
CQX_Vantorix001Dlg* windowToStart = nullptr;

void CALLBACK StartWhenOpen(HWND, UINT, UINT_PTR timer, DWORD) {
    if (windowToStart == nullptr) {
        KillTimer(nullptr, timer);
    } else if (HWND hwnd = windowToStart->Handle()) {
        // The timer and the pointer are cleared before the click is posted, so Start is pressed
        // once. Until the window has a handle, neither branch runs and the next tick tries again.
        KillTimer(nullptr, timer);
        windowToStart = nullptr;
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(QXV_IDC_START, BN_CLICKED), 0);
    }
}

}  // namespace

void ChooseDisplayLanguage() {
    SetGuiLanguage(ProgramArguments());
}

bool CQX_Vantorix001App::InitInstance() {
    // The dialogs' classes, the IP address control's among them.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    // This has to come before the first dialog: a template that names an unregistered control
    // class cannot be created.
    InitCommonControlsEx(&classes);
    InstallWin32MessageBoxes();

    GuiCommandLine line;
    std::string problem;
    if (!ParseGuiCommandLine(arguments_, &line, &problem)) {
        ShowMessageBox(problem);
        exitCode_ = kGuiExitRefused;
        return false;
    }
    if (line.upgrade) {
        CommandLineFaces faces;
        faces.socketsFailedText = LoadStringUtf8(QXV_IDS_SOCKETS_FAILED);
        faces.toolVersion = QXV_VERSION;
        faces.startWhenShown = [](void* window) {
            // The void pointer carries no type, so it must have been made from this very window
            // class.
            windowToStart = static_cast<CQX_Vantorix001Dlg*>(window);
            // Without a window SetTimer ignores the id 0 and makes its own, which the callback
            // receives and passes to KillTimer.
            SetTimer(nullptr, 0, 50, StartWhenOpen);
        };
        exitCode_ = RunCommandLineUpgrade<CQX_Vantorix_Wizard_Sheet, CQX_Vantorix001Dlg,
                                          win32::StationWindow>(line, faces);
        return false;
    }
    RunWizardThenWindow<CQX_Vantorix_Wizard_Sheet, CQX_Vantorix001Dlg, win32::StationWindow>(
        LoadStringUtf8(QXV_IDS_SOCKETS_FAILED), StationRun{false, {}, {}, QXV_VERSION});
    return false;
}

}  // namespace qxv::win32
