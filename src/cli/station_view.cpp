#include "cli/station_view.h"

#include <algorithm>
#include <cmath>

#include "cli/terminal_size.h"
#include "cli/terminal_target.h"
#include "core/text.h"

namespace qxv::cli {

namespace {

constexpr int kBarCells = 20;
constexpr size_t kMaxLabelWidth = 24;

const char* StateText(BoardRow::State state) {
    switch (state) {
        case BoardRow::State::kQueued:
            return "queued";
        case BoardRow::State::kRunning:
            return "";
        case BoardRow::State::kSucceeded:
            return "done";
        case BoardRow::State::kFailed:
            return "FAILED";
        case BoardRow::State::kStopped:
            return "stopped";
        case BoardRow::State::kNotRun:
            return "not run";
    }
    return "";
}

// Cut to width columns, counting UTF-8 characters, not bytes.
std::string Cut(const std::string& text, int width) {
    int columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++columns > width) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace

std::string RateText(double bytesPerSecond) {
    if (!(bytesPerSecond > 0)) {
        return "-";
    }
    if (bytesPerSecond >= 1e6) {
        return FixedText(bytesPerSecond / 1e6, 2) + " MB/s";
    }
    return FixedText(bytesPerSecond / 1e3, 1) + " KB/s";
}

std::string ClockText(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    if (total >= 3600) {
        return Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    }
    return Format("%ld:%02ld", total / 60, total % 60);
}

std::string ViewRowText(const BoardRow& row, size_t labelWidth, int width) {
    std::string stage = row.state == BoardRow::State::kRunning ? row.step : StateText(row.state);
    if (row.state == BoardRow::State::kFailed && !row.step.empty()) {
        stage += " " + row.step;
    }
    std::string text = row.label;
    text.append(labelWidth > text.size() ? labelWidth - text.size() : 0, ' ');
    text += Format("  %-20s ", stage.c_str());
    if (row.bytesTotal > 0) {
        text += ProgressBarText(row.bytesDone, row.bytesTotal, kBarCells);
    } else {
        text += "[" + std::string(kBarCells, '.') + "]   - ";
    }
    text += Format("  %10s", RateText(row.rate).c_str());
    if (row.state == BoardRow::State::kRunning) {
        if (row.secondsLeft >= 0) {
            text += "  " + ClockText(row.secondsLeft) + " left";
        }
    } else if (row.seconds > 0) {
        text += "  took " + ClockText(row.seconds);
    }
    text = Cut(text, width);
    if (row.state == BoardRow::State::kFailed) {
        text = "\033[31m" + text + "\033[0m";
    }
    return text;
}

std::string ViewTotalText(const std::vector<BoardRow>& rows, int width) {
    int counts[6] = {};
    int64_t done = 0;
    int64_t total = 0;
    double rate = 0;
    for (const BoardRow& row : rows) {
        ++counts[static_cast<int>(row.state)];
        done += std::min(row.bytesDone, row.bytesTotal);
        total += row.bytesTotal;
        rate += row.state == BoardRow::State::kRunning ? row.rate : 0;
    }
    std::string text =
        Format("%zu boards: %d running, %d queued, %d done, %d failed, %d stopped", rows.size(),
               counts[1], counts[0], counts[2], counts[3], counts[4] + counts[5]);
    if (total > 0) {
        text += Format("  %3d%%", static_cast<int>(done * 100 / total));
    }
    text += "  " + RateText(rate);
    return Cut(text, width);
}

StationView::StationView(std::FILE* lines, std::FILE* view) : lines_(lines), view_(view) {}

void StationView::Line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked();
    std::fputs(text.c_str(), lines_);
    std::fflush(lines_);
    DrawLocked();
}

void StationView::Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    DrawLocked();
}

void StationView::Show(std::vector<BoardRow> rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_ = std::move(rows);
    DrawLocked();
}

void StationView::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked();
    view_ = nullptr;
}

void StationView::EraseLocked() {
    if (view_ == nullptr || drawn_.empty()) {
        return;
    }
    // The cursor stands below the view: up to its first line, then clear to the end.
    std::fprintf(view_, "\033[%zuA\r\033[J", drawn_.size());
    std::fflush(view_);
    drawn_.clear();
}

void StationView::DrawLocked() {
    if (view_ == nullptr || rows_.empty()) {
        return;
    }
    const TerminalSize size = TerminalSizeOf(view_);
    const int width = std::max(20, size.columns - 1);
    std::vector<std::string> lines;
    if (static_cast<int>(rows_.size()) + 2 > size.rows) {
        lines.push_back(ViewTotalText(rows_, width));
    } else {
        size_t labelWidth = 0;
        for (const BoardRow& row : rows_) {
            labelWidth = std::max(labelWidth, std::min(row.label.size(), kMaxLabelWidth));
        }
        for (const BoardRow& row : rows_) {
            lines.push_back(ViewRowText(row, labelWidth, width));
        }
    }
    if (lines == drawn_) {
        return;
    }
    std::string text;
    if (!drawn_.empty()) {
        text = "\033[" + std::to_string(drawn_.size()) + "A\r\033[J";
    }
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    std::fputs(text.c_str(), view_);
    std::fflush(view_);
    drawn_ = std::move(lines);
}

void StationLines::Line(const StationBoard& board, const ShownLine& line) {
    if (quiet_) {
        return;
    }
    // Every line of the text (which ends in a line feed) with the board's prefix.
    const std::string prefix = "[" + board.target->label + "] ";
    const std::string text = TerminalLineText(line.Line());
    std::string out;
    for (size_t from = 0; from < text.size();) {
        const size_t lf = text.find('\n', from);
        out += prefix + text.substr(from, lf - from + 1);
        from = lf + 1;
    }
    view_.Line(out);
}

}  // namespace qxv::cli
