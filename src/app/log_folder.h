#pragma once
// The per-user folder the desktop entry starts the GUI in, so that its run logs gather
// there instead of in the home folder the desktop starts programs in.

#include <string>

namespace qxv {

// The option the desktop entry starts the program with.
inline constexpr const char* kUserLogFolderOption = "--user-log-folder";

// $XDG_STATE_HOME/qx-vantorix, or ~/.local/state/qx-vantorix when XDG_STATE_HOME is unset,
// empty or relative (as the XDG base directories say); empty when there is no home either.
std::string UserLogFolder(const char* xdgStateHome, const char* home);

// Creates folder with its parents where missing and makes it the current directory;
// false (and the current directory unchanged) when either fails.
bool EnterFolder(const std::string& folder);

}  // namespace qxv
