#pragma once
// The About box (template 100): the icon, the program's name and version, where the run
// log is, and OK.

#include <windows.h>

#include <string>

namespace qxv::win32 {

class CAboutDlg {
  public:
    // Shows the box modally over owner, runLogText naming the run log (AboutRunLogText);
    // returns when it is closed.
    static INT_PTR DoModal(HWND owner, const std::string& runLogText);
};

}  // namespace qxv::win32
