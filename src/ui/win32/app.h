#pragma once
// The Windows program from start to end: common controls, sockets, run log,
// configuration wizard, main window.

#include <string>
#include <vector>

namespace qxv::win32 {

// The words of the program's command line in UTF-8, the program's own name first.
std::vector<std::string> ProgramArguments();

// Sets the display language from the program's command line (--lang zh|en), else
// QXV_LANG, else the user's interface language. Called before the first window is built.
void ChooseDisplayLanguage();

class CQX_Vantorix001App {
  public:
    // Runs the whole program in order: registers the common controls, makes the sockets
    // ready (a message box and the end when they cannot be), opens the run log in the
    // current directory, runs the wizard and, after Finish, the main window with the
    // wizard's settings, then writes the last log line and closes the log. Returns false
    // in every case: nothing follows it.
    // The program's arguments; with a package and targets among them InitInstance skips the
    // wizard (RunCommandLineUpgrade): the window on them, or a refusal's message box.
    void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    bool InitInstance();
    // How the program ends: 0, or what a command line run ended with.
    int ExitCode() const { return exitCode_; }

  private:
    std::vector<std::string> arguments_;
    int exitCode_ = 0;
};

}  // namespace qxv::win32
