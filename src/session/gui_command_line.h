#pragma once
// What a GUI program's command line asks for before any window: its help or its
// version, answered on standard output as the command line tool answers them, with no
// display, no window and no run log.

#include <span>
#include <string>

namespace qxv {

enum class GuiInfoRequest {
    kNone,     // start the program
    kHelp,     // -h, --help
    kVersion,  // -V, --version
};

// The first of -h, --help, -V and --version among the arguments (argv[0] excluded); the
// value of --lang is no such word.
GuiInfoRequest GuiInfoRequested(std::span<const std::string> arguments);

// The help of the GUI program, in English. userLogFolder: the program takes
// --user-log-folder (the Linux desktop entry's option).
std::string GuiHelpText(bool userLogFolder);

// "qx-vantorix 1.2.3\n".
std::string GuiVersionText(const std::string& version);

}  // namespace qxv
