/*
 * Turns the rows of a station run into text lines and keeps them drawn at the bottom of a terminal
 * while finished lines scroll past above. The observers hand their text and rows to StationView,
 * where Show stores the rows and redraws, while Line and Note erase the view, write their text and
 * draw the view again. One mutex is held through each of these steps, so output from several
 * workers does not mix. The remembered drawn lines tell how far to move the cursor up, so a drawn
 * line must fill no more than one terminal row; the column-counting helpers see to that.
 */
#include "cli/station_view.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cli/figures_text.h"
#include "cli/screen_language.h"
#include "cli/terminal_size.h"
#include "cli/terminal_target.h"
#include "core/said.h"
#include "core/text.h"
#include "session/slot_waiter.h"

namespace qxv::cli {

namespace {

constexpr int kBarCells = 20;
constexpr size_t kMaxLabelWidth = 24;

const char* StateText(BoardRow::State state) {
    switch (state) {
        case BoardRow::State::kQueued:
            return "queued";
        case BoardRow::State::kRunning:
            // ViewRowText shows the row's step in place of a state word.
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

constexpr int kStageColumns = 20;
constexpr int kMinStageColumns = 8;
constexpr int kMinLabelColumns = 8;

// The terminal columns of one code point: two for the East Asian wide ones.
int CodePointColumns(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// Calls f(start, length, columns) for each UTF-8 character of text.
template <typename F>
void ForEachCharacter(const std::string& text, F f) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length. A stray continuation byte counts as a character of its
        // own, and a sequence cut off by the end of the text is shortened so that the loop below
        // stays inside it.
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, text.size() - i);
        // The mask leaves the lead byte's payload bits: for E2 80 A6 it is 0x0F, giving 2, then
        // 0x80, then 0x2026, the ellipsis.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!f(i, length, CodePointColumns(c))) {
            return;
        }
        i += length;
    }
}

int Columns(const std::string& text) {
    int columns = 0;
    ForEachCharacter(text, [&](size_t, size_t, int w) {
        columns += w;
        return true;
    });
    return columns;
}

// Cut to width terminal columns.
std::string Cut(const std::string& text, int width) {
    int columns = 0;
    size_t end = text.size();
    ForEachCharacter(text, [&](size_t at, size_t, int w) {
        // A wide character that would straddle the edge is dropped whole, so the result can be one
        // column short; Fit makes that up with a space.
        if (columns + w > width) {
            end = at;
            return false;
        }
        columns += w;
        return true;
    });
    return text.substr(0, end);
}

// Exactly width columns: cut, or padded with spaces.
std::string Fit(const std::string& text, int width) {
    std::string fitted = Cut(text, width);
    fitted.append(static_cast<size_t>(std::max(0, width - Columns(fitted))), ' ');
    return fitted;
}

// A label in width columns, keeping its end (where port and host names differ).
std::string FitLabel(const std::string& label, int width) {
    if (Columns(label) <= width) {
        return Fit(label, width);
    }
    size_t start = label.size();
    int columns = 1;  // the ellipsis
    std::vector<std::pair<size_t, int>> characters;
    ForEachCharacter(label, [&](size_t at, size_t, int w) {
        characters.emplace_back(at, w);
        return true;
    });
    // Takes characters from the end while they fit beside the ellipsis: "/dev/ttyUSB10" in 8
    // columns keeps 7 of them and becomes "…tyUSB10".
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
        if (columns + it->second > width) {
            break;
        }
        columns += it->second;
        start = it->first;
    }
    return Fit("\u2026" + label.substr(start), width);
}

}  // namespace

std::string ViewRowText(const BoardRow& row, size_t labelWidth, int width) {
    std::string stage = row.state == BoardRow::State::kRunning ? row.step : StateText(row.state);
    if (row.state == BoardRow::State::kFailed && !row.step.empty()) {
        stage += " " + row.step;
    }
    // The figures keep their place; the label and the stage give way to them.
    std::string figures = " ";
    if (row.bytesTotal > 0) {
        figures += ProgressBarText(row.bytesDone, row.bytesTotal, kBarCells);
    } else {
        // Takes the same 27 columns as ProgressBarText with 20 cells, so the rate after it stays
        // aligned while the total is unknown.
        figures += "[" + std::string(kBarCells, '.') + "]   - ";
    }
    figures += Format("  %10s", RateText(row.rate).c_str());
    if (row.state == BoardRow::State::kRunning) {
        if (ShowsTimeLeft(row.secondsLeft)) {
            figures += "  " + ClockText(row.secondsLeft) + " left";
        }
    } else if (row.seconds > 0) {
        figures += "  took " + ClockText(row.seconds);
    }
    if (row.waiting != SlotWait::kNone || row.boardsDone + row.boardsFailed > 0) {
        // Continuous mode: the slot's counts, and while it waits what for, in place of
        // the last board's figures.
        const std::string counts =
            Say(TextId::kSlotCounts, row.boardsDone, row.boardsFailed).In(NotesLanguage());
        figures = row.waiting == SlotWait::kNone
                      ? figures + "  " + counts
                      : "  " + SlotWaitText(row.waiting).In(NotesLanguage()) + " (" + counts + ")";
    }
    const int room = width - Columns(figures) - 2;
    int labelColumns = std::max(static_cast<int>(labelWidth), Columns(row.label));
    labelColumns = std::min(labelColumns, static_cast<int>(kMaxLabelWidth));
    // At width 60 with 40 columns of figures, room is 18: a 24-column label leaves the stage its
    // minimum of 8 and is itself reduced to 10, making 10 + 2 + 8 + 40 = 60. For such a label,
    // once room is under 16 the minimums win and the Cut below trims the figures.
    int stageColumns = std::clamp(room - labelColumns, kMinStageColumns, kStageColumns);
    labelColumns = std::min(labelColumns, std::max(kMinLabelColumns, room - stageColumns));
    std::string text =
        FitLabel(row.label, labelColumns) + "  " + Fit(stage, stageColumns) + figures;
    text = Cut(text, width);
    // The colour is added after the cut: its escape codes take no columns, and a cut through them
    // could leave the terminal red.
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
        // The state's number is the index, so the figures printed below depend on the enum's
        // order: queued, running, done, failed, stopped, not run. The last two are shown as one
        // count.
        ++counts[static_cast<int>(row.state)];
        // The cap keeps the percentage from passing 100, and a board with no total yet adds to
        // neither sum. Boards at 50 of 100 and 0 of 300 bytes show as 12%.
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

std::string SlotsTotalText(const std::vector<BoardRow>& rows) {
    int done = 0;
    int failed = 0;
    for (const BoardRow& row : rows) {
        done += row.boardsDone;
        failed += row.boardsFailed;
    }
    return Say(TextId::kStationSlotCounts, done, failed).In(NotesLanguage());
}

StationView::StationView(std::FILE* lines, std::FILE* view, bool continuous)
    : lines_(lines), view_(view), continuous_(continuous) {}

void StationView::Line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked();
    std::fputs(text.c_str(), lines_);
    // Flushed before the view is drawn, as both streams may reach the same screen and the view has
    // to come out below the text.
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

// Later Line and Note calls still print; with view_ null, erasing and drawing do nothing.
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
    // One column is left free so that a full line does not wrap: a wrapped line would take two
    // rows and the cursor would then go up too few.
    const int width = std::max(20, size.columns - 1);
    std::vector<std::string> lines;
    // The two extra rows leave space for the counts line of continuous mode and the cursor's own
    // line below the view: 24 terminal rows take 22 boards, and 23 boards collapse into the total
    // line.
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
    if (continuous_) {
        lines.push_back(Cut(SlotsTotalText(rows_), width));
    }
    // EraseLocked empties drawn_, so the lines are equal only while the same view is still on
    // screen.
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
    const std::string text = TerminalLineText(line.Line());
    if (!prefixed_) {
        view_.Line(text);
        return;
    }
    // Every line of the text (which ends in a line feed) with the board's prefix.
    const std::string prefix = "[" + board.target->label + "] ";
    std::string out;
    // The text ends in a line feed, so find succeeds on each pass. "\nUpdating done\n" gives
    // "[ttyUSB0] Updating done\n", its empty first line being skipped.
    for (size_t from = 0; from < text.size();) {
        const size_t lf = text.find('\n', from);
        if (lf > from) {
            out += prefix + text.substr(from, lf - from + 1);
        }
        from = lf + 1;
    }
    if (!out.empty()) {
        // One call for all the lines keeps another board's output from coming between them.
        view_.Line(out);
    }
}

}  // namespace qxv::cli

namespace qxv::cli {

void SlotWaitLines::Waiting(const StationBoard& board) {
    if (board.waiting == SlotWait::kNone) {
        return;
    }
    std::string text = SlotWaitText(board.waiting).In(NotesLanguage()) + " (" +
                       Say(TextId::kSlotCounts, board.done, board.failed).In(NotesLanguage()) +
                       ")\n";
    view_.Line(prefixed_ ? "[" + board.target->label + "] " + text : text);
}

}  // namespace qxv::cli
