// qx-vantorix.exe: the wizard, then the upgrade window; or, with a package and targets on
// the command line, the window on them. It also reads --lang zh|en, the language it speaks.

#include <windows.h>

#include "ui/win32/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qxv::ChooseDisplayLanguage();
    qxv::CQX_Vantorix001App theApp;
    theApp.SetArguments(qxv::ProgramArguments());
    theApp.InitInstance();
    return theApp.ExitCode();
}
