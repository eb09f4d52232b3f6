// qx-vantorix.exe: the wizard, then the upgrade window. The program reads no command line.

#include <windows.h>

#include "ui/win32/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qxv::CQX_Vantorix001App theApp;
    theApp.InitInstance();
    return 0;
}
