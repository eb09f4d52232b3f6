#pragma once
// What the fuzz targets share: the process's set-up, a package file for the whole fuzzing
// run, and one engine run against a scripted board with its verdict checked against its
// outcome.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board_script.h"
#include "core/upgrade_settings.h"

namespace qxv::fuzz {

// Writes bytes to a file that lives until the process ends; returns its path.
std::string ScratchPackage(const std::vector<uint8_t>& bytes);

// Once per process: the C.UTF-8 locale (as on most operators' systems; the text target
// covers the others), a sleeper that takes no time and a message box that shows nothing.
void PrepareProcess();

// Creates the worker for settings as Start does and runs its engine once on this thread,
// its serial line speaking script. Aborts when the verdict and the outcome disagree: a
// failed run names the step that failed, a successful one names none.
void RunAgainstScript(const UpgradeSettings& settings, std::span<const uint8_t> script,
                      ScriptEnd end);

}  // namespace qxv::fuzz
