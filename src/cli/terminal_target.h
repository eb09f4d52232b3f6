#pragma once
// Where an upgrade run from the command line reports: each information line on
// standard output as it comes, and a progress bar with its percentage on standard
// error when that is a terminal.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/report_target.h"

namespace qxv::cli {

// "[#######.............]  35%": the bar for position pos of 0..max, width cells wide.
std::string ProgressBarText(int64_t pos, int64_t max, int width);

// An information line as the terminal shows it: control characters and bytes that are
// not UTF-8 escaped, the ending as plain line feeds (CR LF becomes LF; one is added if
// none is there).
std::string TerminalLineText(const std::string& line);

class TerminalTarget final : public ReportTarget {
  public:
    // lines: where information lines go; bar: where the progress bar is drawn, or null.
    TerminalTarget(std::FILE* lines, std::FILE* bar);

    void AppendInfoLine(const std::string& line) override;
    intptr_t SendProgressMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void EnableStart(bool) override {}

    // A message of the tool's own on standard error, kept clear of the bar.
    void Note(const std::string& text);
    // Ends the bar's line, so that what follows starts on a line of its own.
    void Finish();

  private:
    void ClearBar();
    void DrawBar();

    std::mutex mutex_;
    std::FILE* lines_;
    std::FILE* bar_;
    int64_t max_ = 100;
    int64_t pos_ = 0;
    bool failed_ = false;
    std::string drawn_;
};

}  // namespace qxv::cli
