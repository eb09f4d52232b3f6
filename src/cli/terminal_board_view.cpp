/*
 * Passes one board's lines and bar changes to a TerminalTarget, which calls back for byte figures
 * when it is about to consider a progress line. That callback samples the board last followed and
 * feeds the rate meter.
 */
#include "cli/terminal_board_view.h"

namespace qxv::cli {

TerminalBoardView::TerminalBoardView(bool quiet) : terminal_(stdout) {
    terminal_.SetQuiet(quiet);
    if (!quiet) {
        terminal_.SetProgressLines(stderr, [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            BoardRow row;
            if (board_ != nullptr) {
                const BoardSample sample = board_->run->Sample();
                row.bytesDone = sample.bytesDone;
                row.bytesTotal = sample.bytesTotal;
                meter_.Add(RateMeter::Clock::now(), row.bytesDone);
                row.rate = meter_.Rate();
                row.secondsLeft = meter_.SecondsLeft(row.bytesDone, row.bytesTotal);
            }
            return row;
        });
    }
}

void TerminalBoardView::Line(const StationBoard&, const ShownLine& line) {
    terminal_.AppendInfoLine(line.Line());
}

// The lock has to be released before terminal_ is called: its progress callback takes mutex_ again
// on the same thread. The board is kept by address, so it must outlive its use there.
void TerminalBoardView::Follow(const StationBoard& board) {
    std::lock_guard<std::mutex> lock(mutex_);
    board_ = &board;
}

void TerminalBoardView::BarRange(const StationBoard& board, int32_t max) {
    Follow(board);
    terminal_.SetProgressRange(max);
}

void TerminalBoardView::BarPosition(const StationBoard& board, int32_t pos) {
    Follow(board);
    terminal_.SetProgressPos(pos);
}

}  // namespace qxv::cli
