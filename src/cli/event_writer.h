#pragma once
// Newline-delimited JSON events on standard output, one object per line, for machines
// that follow an upgrade: start, line, progress and end of each board (see
// docs/json-events.md). Safe to call from any thread; each event is written whole.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "engines/run_outcome.h"

namespace qxv::cli {

struct ProgressFigures {
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;   // 0 while unknown
    double rate = 0;          // bytes per second over the last seconds; 0 while unknown
    double secondsLeft = -1;  // negative while unknown
};

// "succeeded", "failed", "stopped", or "not-run" for a board that was never started.
const char* VerdictName(RunVerdict verdict, bool started);

class EventWriter {
  public:
    explicit EventWriter(std::FILE* out) : out_(out) {}

    void Start(const std::string& target, const std::string& package, const std::string& product,
               const std::string& family, const std::string& link);
    // A line the board's engine showed: its own time stamp and its text without the
    // line breaks at either end.
    void Line(const std::string& target, const std::string& shownLine);
    void Progress(const std::string& target, const ProgressFigures& figures);
    void End(const std::string& target, const std::string& verdict, const RunOutcome& outcome,
             double durationSeconds, const std::string& runLog);

  private:
    void Write(const std::string& text);

    std::mutex mutex_;
    std::FILE* out_;
};

}  // namespace qxv::cli
