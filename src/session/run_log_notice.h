#pragma once
// What a GUI tells the operator when the run log cannot be created at start-up.

#include <string>

namespace qxv {

// The program goes on without a log; the text names the file and the system's reason.
std::string RunLogOpenFailedText(const std::string& fileName, const std::string& reason);

}  // namespace qxv
