#pragma once
// Subcommands of qx-vantorix-sim register themselves here, each from its own file.

#include <CLI/CLI.hpp>
#include <functional>

namespace qxv::simtool {

using CommandRunner = std::function<int()>;
using CommandSetup = std::function<CommandRunner(CLI::App& sub)>;

bool RegisterCommand(int order, const char* name, const char* description, CommandSetup setup);

// Blocks until SIGINT or SIGTERM arrives (or the flag is raised); for commands that
// run until stopped.
void WaitForStopSignal();
bool StopSignalled();

}  // namespace qxv::simtool
