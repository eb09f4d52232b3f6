#include "cli/terminal_board_view.h"

namespace qxv::cli {

TerminalBoardView::TerminalBoardView(bool terminalErr, bool quiet)
    : terminal_(stdout, terminalErr && !quiet ? stderr : nullptr) {
    terminal_.SetQuiet(quiet);
    if (!terminalErr && !quiet) {
        // The bytes as they stand; the rate and time left as the station last saw them.
        terminal_.SetProgressLines(stderr, [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            BoardRow row = row_;
            if (board_ != nullptr) {
                const BoardSample sample = board_->run->Sample();
                row.bytesDone = sample.bytesDone;
                row.bytesTotal = sample.bytesTotal;
            }
            return row;
        });
    }
}

void TerminalBoardView::Line(const StationBoard&, const std::string& line) {
    terminal_.AppendInfoLine(line);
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

void TerminalBoardView::Progress(const StationBoard& board, const BoardSample&) {
    std::lock_guard<std::mutex> lock(mutex_);
    row_ = board.row;
}

}  // namespace qxv::cli
