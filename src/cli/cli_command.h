#pragma once
// Subcommands of qx-vantorix-cli register themselves here, each from its own file.

#include <CLI/CLI.hpp>
#include <functional>

namespace qxv::cli {

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the upgrade ran and failed
inline constexpr int kExitUsage = 2;   // bad arguments, a refused package, an unusable file

using CommandRunner = std::function<int()>;
// Adds a subcommand to app and returns what runs it once the command line is parsed.
using CommandSetup = std::function<CommandRunner(CLI::App& sub)>;

// Registers a subcommand; order decides its place in --help. Returns true (for use
// in a static initialiser).
bool RegisterCommand(int order, const char* name, const char* description, CommandSetup setup);

}  // namespace qxv::cli
