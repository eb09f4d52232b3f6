#pragma once
// The terminal side of a run with several boards: every board's lines on standard output
// (each prefixed with its target by the caller), and on a terminal's standard error one
// live line per board, redrawn in place below them, like a multi-download view.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "session/board_row.h"
#include "session/station.h"

namespace qxv::cli {

// One board's line, cut to width columns; labelWidth pads the label.
std::string ViewRowText(const BoardRow& row, size_t labelWidth, int width);
// One line for all boards, when there are more than the terminal has rows for.
std::string ViewTotalText(const std::vector<BoardRow>& rows, int width);
// Continuous mode: the boards of every slot so far, done and failed.
std::string SlotsTotalText(const std::vector<BoardRow>& rows);

class StationView {
  public:
    // lines: where board lines go; view: the terminal the live view is drawn on, or null;
    // continuous: a line with every slot's counts below the rows.
    StationView(std::FILE* lines, std::FILE* view, bool continuous = false);

    // A finished line (ending in a line feed) on the lines stream.
    void Line(const std::string& text);
    // A message of the tool's own on standard error, one line.
    void Note(const std::string& text);
    // Redraws the view with rows (nothing when it is unchanged).
    void Show(std::vector<BoardRow> rows);
    // Takes the view off the screen for good.
    void Close();

  private:
    void EraseLocked();
    void DrawLocked();

    std::mutex mutex_;
    std::FILE* lines_;
    std::FILE* view_;
    bool continuous_;
    std::vector<BoardRow> rows_;
    std::vector<std::string> drawn_;  // the lines on screen now
};

// The lines and the live view of a station: one row per board in the view, and each line
// (nothing with -q) prefixed with its board's target when several boards run. A prefixed
// line that is empty is left out rather than shown as a bare prefix.
class StationLines final : public StationObserver {
  public:
    StationLines(StationView& view, bool quiet, bool prefixed = true)
        : view_(view), quiet_(quiet), prefixed_(prefixed) {}
    void Line(const StationBoard& board, const ShownLine& line) override;
    void Rows(const std::vector<BoardRow>& rows) override { view_.Show(rows); }

  private:
    StationView& view_;
    bool quiet_;
    bool prefixed_;
};

// Continuous mode: a line each time a slot starts to wait for something, with its counts
// ("[ttyUSB0] waiting for the board to be removed (1 done, 0 failed)").
class SlotWaitLines final : public StationObserver {
  public:
    SlotWaitLines(StationView& view, bool prefixed) : view_(view), prefixed_(prefixed) {}
    void Waiting(const StationBoard& board) override;

  private:
    StationView& view_;
    bool prefixed_;
};

}  // namespace qxv::cli
