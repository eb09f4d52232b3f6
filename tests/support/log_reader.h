#pragma once
// Reads a run log file back as UTF-8 lines (without their stamps when asked).

#include <string>
#include <vector>

namespace qxv::test {

struct LogContents {
    bool hasBom = false;
    std::vector<std::string> lines;  // UTF-8, without the CR LF
};

// Decodes the UTF-16LE file; lines are split at CR LF.
LogContents ReadRunLog(const std::string& path);

// The text after "YYYY-MM-DD hh:mm:ss:mmm => " (the line unchanged if it has no stamp).
std::string WithoutStamp(const std::string& line);

}  // namespace qxv::test
