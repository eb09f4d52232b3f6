#pragma once
// A run log's first and last lines, as every face writes them around what it logs.

#include <string>

namespace qxv {

class RunLog;

// Creates the run log under name (unless it was created ahead and is open) and writes
// its first line. false when the file could not be created (the log's LastError says
// why); what is written then goes nowhere.
bool BeginRunLog(RunLog& log, const std::string& name);

// Writes the last line and closes the log.
void EndRunLog(RunLog& log);

// What a GUI tells the operator when the run log cannot be created, in the display
// language.
std::string RunLogOpenFailedText(const std::string& fileName, const std::string& reason);

}  // namespace qxv
