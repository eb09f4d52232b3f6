#pragma once
// The command line tool's side of the terminal: text is UTF-8 both ways.

#include <string>
#include <vector>

namespace qxv::cli {

// Readies the terminal once at start: on Windows the console's output code page becomes
// UTF-8 (so that Chinese lines show in cmd.exe) and it interprets the escape sequences
// of the progress bar; nothing on POSIX.
void PrepareConsole();

// The program's arguments in UTF-8, argv[0] first. POSIX: argv as it is; Windows: the
// wide command line, so that a path in any script reaches the program whole.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// True when standard error is a terminal (or a console), where a progress bar is drawn.
bool StandardErrorIsTerminal();

// True when the console is the program's own and closes with it: on Windows, a console
// program started from Explorer (a double-click) gets a console window that no other
// process shares; started from cmd.exe or PowerShell it shares theirs. Never on POSIX.
bool OwnsItsConsole();

}  // namespace qxv::cli
