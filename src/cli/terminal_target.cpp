#include "cli/terminal_target.h"

#include <algorithm>
#include <cmath>

#include "cli/figures_text.h"
#include "core/text.h"

namespace qxv::cli {

std::string ProgressBarText(int64_t pos, int64_t max, int width) {
    int64_t percent = 0;
    if (max > 0) {
        percent = std::clamp<int64_t>(pos, 0, max) * 100 / max;
    }
    const int filled = static_cast<int>(percent * width / 100);
    std::string text = "[";
    text.append(static_cast<size_t>(filled), '#');
    text.append(static_cast<size_t>(width - filled), '.');
    char tail[8];
    std::snprintf(tail, sizeof tail, "] %3d%%", static_cast<int>(percent));
    return text + tail;
}

std::string TerminalLineText(const std::string& line) {
    // Lines carry outside text (module names, what a board said): whatever could act
    // on the terminal is shown escaped. Line breaks inside a line (the TCP path's
    // "\r\nUpdating done ...") stay line breaks.
    const size_t end = line.find_last_not_of("\r\n") + 1;
    const std::string_view body = std::string_view(line).substr(0, end);
    std::string text;
    size_t from = 0;
    for (;;) {
        const size_t lf = body.find('\n', from);
        const size_t cut = lf == std::string_view::npos ? body.size() : lf;
        const size_t stop =
            cut > from && body[cut - 1] == '\r' && lf != std::string_view::npos ? cut - 1 : cut;
        text += EscapeUnprintable(body.substr(from, stop - from));
        if (lf == std::string_view::npos) {
            break;
        }
        text += '\n';
        from = lf + 1;
    }
    // The line ends in CR LF as the information box takes it; a terminal or a pipe
    // wants plain line feeds.
    std::string ending = line.substr(end);
    for (size_t at = ending.find("\r\n"); at != std::string::npos; at = ending.find("\r\n", at)) {
        ending.erase(at, 1);
    }
    text += ending;
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    return text;
}

std::string ProgressLineText(int percent, int64_t bytesDone, int64_t bytesTotal, double rate,
                             int64_t secondsLeft) {
    std::string text = "progress: " + std::to_string(percent) + "% (" + std::to_string(bytesDone);
    if (bytesTotal > 0) {
        text += " of " + std::to_string(bytesTotal);
    }
    text += " bytes";
    if (rate > 0) {
        text += ", " + RateText(rate);
    }
    if (secondsLeft > 0) {
        text += ", about " + std::to_string(secondsLeft) + " s left";
    }
    return text + ")";
}

TerminalTarget::TerminalTarget(std::FILE* lines) : lines_(lines) {}

void TerminalTarget::SetProgressLines(std::FILE* out, Figures figures) {
    std::lock_guard<std::mutex> lock(mutex_);
    progressLines_ = out;
    figures_ = std::move(figures);
}

void TerminalTarget::AppendInfoLine(const std::string& line) {
    if (quiet_) {
        return;
    }
    const std::string text = TerminalLineText(line);
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs(text.c_str(), lines_);
    std::fflush(lines_);
}

void TerminalTarget::SetProgressRange(int32_t max) {
    std::lock_guard<std::mutex> lock(mutex_);
    max_ = max;
    if (!quiet_) {
        PrintProgressLine();
    }
}

void TerminalTarget::SetProgressPos(int32_t pos) {
    std::lock_guard<std::mutex> lock(mutex_);
    pos_ = pos;
    if (!quiet_) {
        PrintProgressLine();
    }
}

void TerminalTarget::PrintProgressLine() {
    if (progressLines_ == nullptr || max_ <= 0) {
        return;
    }
    if (pos_ <= 0) {
        lastTenth_ = 0;  // a range (re)starts
        return;
    }
    const BoardRow row = figures_ ? figures_() : BoardRow{};
    // The percentage of the bytes when they are known, so that it and the bytes beside it
    // come from one count; the bar's otherwise.
    const int tenth = row.bytesTotal > 0
                          ? static_cast<int>(std::clamp<int64_t>(row.bytesDone, 0, row.bytesTotal) *
                                             10 / row.bytesTotal)
                          : static_cast<int>(std::clamp<int64_t>(pos_, 0, max_) * 10 / max_);
    if (tenth <= lastTenth_) {
        return;
    }
    lastTenth_ = tenth;
    const int64_t left = row.secondsLeft >= 0 ? std::llround(row.secondsLeft) : -1;
    std::fprintf(
        progressLines_, "%s\n",
        ProgressLineText(tenth * 10, row.bytesDone, row.bytesTotal, row.rate, left).c_str());
    std::fflush(progressLines_);
}

void TerminalTarget::Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace qxv::cli
