#pragma once
// Message boxes of the Windows program: MessageBoxW with an OK button.

namespace qxv::win32 {

// Installs the handler for ShowMessageBox. A request's owner, when given, is the HWND
// of the page or window that owns the box; it is used on its own thread only.
void InstallWin32MessageBoxes();

}  // namespace qxv::win32
