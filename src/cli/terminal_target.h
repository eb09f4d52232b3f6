#pragma once
// Where an upgrade run from the command line reports when it has no live view: each
// information line on standard output as it comes, and, unless told to be quiet, its
// progress as plain lines (for a standard error that is no terminal: a log, a pipe).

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
// line; rate in bytes a second (0: not known yet), secondsLeft: whole seconds, left out
// when not known (< 0) or 0.
std::string ProgressLineText(int percent, int64_t bytesDone, int64_t bytesTotal, double rate,
                             int64_t secondsLeft);

class TerminalTarget final : public ReportTarget {
  public:
    // lines: where information lines go.
    explicit TerminalTarget(std::FILE* lines);

    void AppendInfoLine(const std::string& line) override;
    void SetProgressRange(int32_t max) override;
    void SetProgressPos(int32_t pos) override;
    void SetBarColour(uint32_t) override {}
    void EnableStart(bool) override {}

    // Shows no information lines and no progress (-q).
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // Progress as plain lines on out, one at every tenth of the range, with the bytes,
    // rate and time left that figures() gives.
    using Figures = std::function<BoardRow()>;
    void SetProgressLines(std::FILE* out, Figures figures);

    // A message of the tool's own on standard error.
    void Note(const std::string& text);

  private:
    void PrintProgressLine();

    std::mutex mutex_;
    std::FILE* lines_;
    int64_t max_ = 100;
    int64_t pos_ = 0;
    bool quiet_ = false;
    std::FILE* progressLines_ = nullptr;
    Figures figures_;
    int lastTenth_ = -1;  // the last tenth of the range printed as a line
};

}  // namespace qxv::cli
