#pragma once
// Where an upgrade run from the command line reports: each information line on
// standard output as it comes, and a progress bar with its percentage on standard
// error when that is a terminal.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "core/report_target.h"
#include "session/board_row.h"

namespace qxv::cli {

// "[#######.............]  35%": the bar for position pos of 0..max, width cells wide.
std::string ProgressBarText(int64_t pos, int64_t max, int width);

// An information line as the terminal shows it: control characters and bytes that are
// not UTF-8 escaped, the ending as plain line feeds (CR LF becomes LF; one is added if
// none is there).
std::string TerminalLineText(const std::string& line);

// "progress: 30% (123904 of 411648 bytes, 11.2 kB/s, about 26 s left)": a plain progress
// line; rate in bytes a second (0: not known yet), secondsLeft < 0: not known.
std::string ProgressLineText(int percent, int64_t bytesDone, int64_t bytesTotal, double rate,
                             int64_t secondsLeft);

class TerminalTarget final : public ReportTarget {
  public:
    // lines: where information lines go; bar: where the progress bar is drawn, or null.
    TerminalTarget(std::FILE* lines, std::FILE* bar);

    void AppendInfoLine(const std::string& line) override;
    intptr_t SendProgressMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void EnableStart(bool) override {}

    // Shows no information lines and no progress (-q).
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // Progress as plain lines on out, one at every tenth of the range, with the bytes,
    // rate and time left that figures() gives, instead of a redrawn bar.
    using Figures = std::function<BoardRow()>;
    void SetProgressLines(std::FILE* out, Figures figures);

    // A message of the tool's own on standard error, kept clear of the bar.
    void Note(const std::string& text);
    // Ends the bar's line, so that what follows starts on a line of its own.
    void Finish();

  private:
    void ClearBar();
    void DrawBar();
    void PrintProgressLine();

    std::mutex mutex_;
    std::FILE* lines_;
    std::FILE* bar_;
    int64_t max_ = 100;
    int64_t pos_ = 0;
    bool failed_ = false;
    std::string drawn_;
    bool quiet_ = false;
    std::FILE* progressLines_ = nullptr;
    Figures figures_;
    int lastTenth_ = -1;  // the last tenth of the range printed as a line
};

}  // namespace qxv::cli
