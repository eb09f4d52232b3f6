#pragma once
// The GUI program from start to end: run log, configuration wizard, main window.

#include <string>

#include "net/socket_startup.h"     // kMsgSocketsFailed
#include "session/run_log_frame.h"  // RunLogOpenFailedText

namespace qxv {
struct GuiCommandLine;
}

namespace qxv::qt {

// Makes the socket layer ready; false when it cannot be (StartSockets).
bool InitSockets();

// A command line with a package and targets: the window on them without the wizard (see
// RunCommandLineUpgrade); returns the program's exit code.
int RunCommandLineUpgrade(const GuiCommandLine& line);

class CQX_Vantorix001App {
  public:
    // Runs the whole program in order: opens the run log in the current directory, runs
    // the wizard and, after Finish, the main window with the wizard's settings, then
    // writes the last log line and closes the log. Returns false in every case: nothing
    // follows it.
    bool InitInstance();
};

}  // namespace qxv::qt
