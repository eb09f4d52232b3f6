#pragma once
// The About box (template 100): the icon, the program's name and version, and OK.

#include <windows.h>

namespace qxv {

class CAboutDlg {
  public:
    // Shows the box modally over owner; returns when it is closed.
    static INT_PTR DoModal(HWND owner);
};

}  // namespace qxv
