#pragma once
// Message boxes of the GUI program: a modal QMessageBox with an OK button.

namespace qxv::qt {

// Installs the GUI's handler for ShowMessageBox. Call after the QApplication exists.
void InstallGuiMessageBoxes();

}  // namespace qxv::qt
