#pragma once
// The table a run with several boards ends with: one row per board.

#include <cstdint>
#include <string>
#include <vector>

namespace qxv::cli {

struct SummaryRow {
    std::string target;
    std::string product;
    std::string result;  // "succeeded", "failed", "stopped", "not-run"
    double seconds = 0;
    int64_t bytesSent = 0;
    double rate = 0;  // bytes sent over the duration, per second; 0 when nothing was sent
    int32_t retries = 0;
    std::string endedBy;  // for a failure: the line that ended it; "stopped" after a stop
};

// The table with its header, each line ending in a line feed, then a count line.
std::string SummaryTableText(const std::vector<SummaryRow>& rows);

}  // namespace qxv::cli
