#pragma once
// A run of one board on the terminal: the engine's lines on standard output as they
// come, and its progress bar on standard error when that is a terminal, or plain
// progress lines there when it is not.

#include <cstdio>
#include <mutex>

#include "cli/terminal_target.h"
#include "session/station.h"

namespace qxv::cli {

class TerminalBoardView final : public StationObserver {
  public:
    // terminalErr: standard error is a terminal; quiet: no lines and no progress (-q).
    TerminalBoardView(bool terminalErr, bool quiet);

    // The tool's own words, kept clear of the bar.
    void Note(const std::string& text) { terminal_.Note(text); }

    void Line(const StationBoard& board, const ShownLine& line) override;
    void Bar(const StationBoard& board, unsigned message, uintptr_t wParam,
             intptr_t lParam) override;
    void WorkerEnded(const StationBoard& board) override;

  private:
    TerminalTarget terminal_;
    std::mutex mutex_;
    const StationBoard* board_ = nullptr;  // once its bar has been set
    // Fed at each progress line: the rate counts from the first line, as the wait for
    // the board is no transfer.
    RateMeter meter_{0};
};

}  // namespace qxv::cli
