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

// "92.1 KB/s", "1.84 MB/s" (decimal units); "-" for 0.
std::string RateText(double bytesPerSecond);
// "0:07", "12:30", "1:02:03".
std::string ClockText(double seconds);
// One board's line, cut to width columns; labelWidth pads the label.
std::string ViewRowText(const BoardRow& row, size_t labelWidth, int width);
// One line for all boards, when there are more than the terminal has rows for.
std::string ViewTotalText(const std::vector<BoardRow>& rows, int width);

class StationView {
  public:
    // lines: where board lines go; view: the terminal the live view is drawn on, or null.
    StationView(std::FILE* lines, std::FILE* view);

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
    std::vector<BoardRow> rows_;
    std::vector<std::string> drawn_;  // the lines on screen now
};

// The lines and the live view of a station with several boards: each line prefixed with
// its board's target (or nothing with -q), one row per board in the view.
class StationLines final : public StationObserver {
  public:
    StationLines(StationView& view, bool quiet) : view_(view), quiet_(quiet) {}
    void Line(const StationBoard& board, const ShownLine& line) override;
    void Rows(const std::vector<BoardRow>& rows) override { view_.Show(rows); }

  private:
    StationView& view_;
    bool quiet_;
};

}  // namespace qxv::cli
