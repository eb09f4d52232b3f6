// qx-vantorix.exe: the wizard, then the upgrade window. The only argument it reads is
// --lang zh|en, the language it speaks.

#include <windows.h>

#include "ui/win32/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qxv::win32::ChooseDisplayLanguage();
    qxv::win32::CQX_Vantorix001App theApp;
    theApp.InitInstance();
    return 0;
}
