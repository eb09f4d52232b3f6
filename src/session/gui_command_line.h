#pragma once
// A GUI program's command line. Before any window: its help or its version, answered on
// standard output as the command line tool answers them, with no display, no window and
// no run log. Then: with a package and targets the program skips the wizard and opens the
// window on those targets at once (one target: the upgrade window, several: the station),
// taking the command line tool's upgrade options; without, the wizard runs.

#include <span>
#include <string>
#include <vector>

#include "core/upgrade_settings.h"
#include "session/upgrade_options.h"
#include "session/wizard_flow.h"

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

// How a GUI program ends when its command line is refused.
inline constexpr int kGuiExitRefused = 2;

struct GuiCommandLine {
    bool upgrade = false;  // a package was named: the wizard is skipped
    UpgradeOptions options;
    bool start = false;   // --start: the window starts the upgrade as it opens
    std::string station;  // --station FILE: options is the profile's station
    bool locked = false;  // the profile's settings are locked (and --unlock was not given)
};

// Parses a GUI program's arguments (arguments[0] is the program). --lang and
// --user-log-folder are taken here too and left to their own readers. False (and
// *problem, the message box's text) for a command line that is refused. --station FILE
// takes the package, the targets and the upgrade options from a station profile (beside
// it only --start, --unlock and the wizard's own options); --unlock opens a locked
// profile unlocked when this user may change the profile file, and is refused otherwise.
bool ParseGuiCommandLine(std::span<const std::string> arguments, GuiCommandLine* line,
                         std::string* problem);

// The package of a command line checked as the wizard's package page checks it, against
// the request's targets: false (and *refusal, the wizard's message-box text) when it is
// refused. flow then holds the package, as if the operator had chosen it; findings go to
// log (nothing is written when null: the boards' own logs record them).
bool AcceptCommandLinePackage(const CheckedUpgrade& request, WizardFlow& flow, RunLog* log,
                              std::string* refusal);

// The wizard's choices for the one target of a request, as its pages would have taken
// them, up to the summary: Finish then writes the configuration block.
void ChooseTargetInFlow(const CheckedUpgrade& request, const UpgradeOptions& options,
                        WizardFlow& flow);

}  // namespace qxv
