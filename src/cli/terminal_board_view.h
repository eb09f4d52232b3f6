#pragma once
// A run of one board without a live view: the engine's lines on standard output as they
// come, and its progress as plain lines on standard error (which is no terminal here),
// or neither with -q.

#include <cstdio>
#include <mutex>

#include "cli/terminal_target.h"
#include "session/station.h"

namespace qxv::cli {

class TerminalBoardView final : public StationObserver {
  public:
    // quiet: no lines and no progress (-q).
    explicit TerminalBoardView(bool quiet);

    // The tool's own words.
    void Note(const std::string& text) { terminal_.Note(text); }

    void Line(const StationBoard& board, const ShownLine& line) override;
    void BarRange(const StationBoard& board, int32_t max) override;
    void BarPosition(const StationBoard& board, int32_t pos) override;

  private:
    void Follow(const StationBoard& board);

    TerminalTarget terminal_;
    std::mutex mutex_;
    const StationBoard* board_ = nullptr;  // once its bar has been set
    // Fed at each progress line: the rate counts from the first line, as the wait for
    // the board is no transfer.
    RateMeter meter_{0};
};

}  // namespace qxv::cli
