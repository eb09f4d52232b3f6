#include "cli/terminal_board_view.h"

namespace qxv::cli {

TerminalBoardView::TerminalBoardView(bool terminalErr, bool quiet)
    : terminal_(stdout, terminalErr && !quiet ? stderr : nullptr) {
    terminal_.SetQuiet(quiet);
    if (!terminalErr && !quiet) {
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

void TerminalBoardView::Bar(const StationBoard& board, unsigned message, uintptr_t wParam,
                            intptr_t lParam) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        board_ = &board;
    }
    terminal_.SendProgressMessage(message, wParam, lParam);
}

void TerminalBoardView::WorkerEnded(const StationBoard&) {
    terminal_.Finish();
}

}  // namespace qxv::cli
