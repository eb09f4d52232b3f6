/*
 * Turns the board states a station reports into rows of display text, and holds them between the
 * threads that report and the one that paints. Rows() converts each board with TableRowFor and
 * marks the table dirty only when the visible row differs, while Line() and Ended() add text
 * lines. TakeChange() hands over a copy of the rows, the indexes that differ from the copy before,
 * and fresh counts. BeginRound() sets which table row each station index means, so it has to run
 * before that round's reports come in. One mutex guards the entries, the round and the dirty
 * flags.
 */
#include "session/station_table.h"

#include <algorithm>
#include <cmath>

#include "core/language.h"
#include "core/text.h"
#include "session/rate_text.h"
#include "session/slot_waiter.h"
#include "session/window_view.h"
#include "session/window_words.h"

namespace qxv {

namespace {

// A station names a board's step by its code ("send-module"; "starting" while the package
// is checked); the table names it in the display language, as the upgrade window does.
std::string StepShown(const std::string& code) {
    if (code == "starting") {
        return StepTitle(RunStep::kStartBoard);
    }
    // The search starts at value 1 and ends with kStartBoard, so a step numbered outside that
    // range is not matched and its code is shown instead.
    for (int i = 1; i <= static_cast<int>(RunStep::kStartBoard); ++i) {
        const auto step = static_cast<RunStep>(i);
        if (code == RunStepName(step)) {
            return StepTitle(step);
        }
    }
    // An unknown code, or an empty one, is shown as it came rather than hidden.
    return code;
}

// Indexed by the value of StationColumn, so the entries must stay in the enum's order.
constexpr BothLanguages kTitles[kStationColumns] = {
    {"端口/地址", "Port / address"},
    {"适配器", "Adapter"},
    {"步骤", "Step"},
    {"进度", "Progress"},
    {"速率", "Rate"},
    {"剩余时间", "Time left"},
    {"结果", "Verdict"},
    {"板卡数", "Boards"},
};
constexpr BothLanguages kQueued = {"等待", "waiting"};
constexpr BothLanguages kSucceeded = {"升级成功", "Upgraded"};
constexpr BothLanguages kFailed = {"升级失败", "Failed"};
constexpr BothLanguages kStopped = {"已停止", "Stopped"};
constexpr BothLanguages kNotRun = {"未运行", "Not run"};
// StationCountsText passes upgraded, failed, running and waiting by position, so both languages
// must keep the four numbers in this order.
constexpr BothLanguages kCounts = {"已升级 %d    失败 %d    进行中 %d    等待 %d",
                                   "Upgraded %d    failed %d    running %d    waiting %d"};

// Indexed by the value of StationText. The array takes its size from the list, so an enumerator
// added without its words here would read past the end.
constexpr BothLanguages kWindowWords[] = {
    {"全部开始", "Start all"},
    {"全部停止", "Stop all"},
    {"重新升级失败的", "Run the failed again"},
    {"退出程序", "Exit"},
    {"信息:", "Information:"},
    {"正在停止所有板卡......", "Stopping every board..."},
};

// Decided by exclusion: a state added to BoardRow counts as ended unless it is named here.
bool HasEnded(BoardRow::State state) {
    return state != BoardRow::State::kQueued && state != BoardRow::State::kRunning;
}

}  // namespace

std::string StationColumnTitle(StationColumn column) {
    return kTitles[static_cast<int>(column)].Shown();
}

std::string StationWindowText(StationText text) {
    return kWindowWords[static_cast<int>(text)].Shown();
}

StationTableRow TableRowFor(const BoardRow& row, const std::string& adapter) {
    StationTableRow shown;
    shown.target = row.label;
    shown.adapter = adapter;
    shown.state = row.state;
    shown.step = row.state == BoardRow::State::kQueued ? kQueued.Shown() : StepShown(row.step);
    // With no total known there is nothing to divide by, and percent keeps its -1.
    if (row.bytesTotal > 0) {
        // The smaller of the two counts keeps the result at 100 or below, and multiplying first
        // keeps the fraction: 500 of 2000 bytes is 50000 / 2000 = 25. The division rounds down, so
        // 1999 of 2000 is still 99.
        shown.percent = static_cast<int>(std::min<int64_t>(row.bytesDone, row.bytesTotal) * 100 /
                                         row.bytesTotal);
    }
    shown.rate = row.rate > 0 ? RateText(row.rate) : "";
    // The limit matches the rounding below: 0.5 seconds rounds to 1, while 0.4 would round to 0
    // and show a running board with no time left.
    if (row.state == BoardRow::State::kRunning && row.secondsLeft >= 0.5) {
        shown.timeLeft = ClockText(static_cast<int64_t>(std::llround(row.secondsLeft)));
    }
    switch (row.state) {
        case BoardRow::State::kQueued:
        case BoardRow::State::kRunning:
            shown.colour = kRowBlue;
            break;
        case BoardRow::State::kSucceeded:
            // Success shows a full bar even when no total was ever reported. The other endings
            // keep the percentage the board had reached.
            shown.percent = 100;
            shown.verdict = kSucceeded.Shown();
            shown.colour = kRowGreen;
            break;
        case BoardRow::State::kFailed:
            shown.verdict = kFailed.Shown();
            shown.colour = kRowRed;
            break;
        case BoardRow::State::kStopped:
            shown.verdict = kStopped.Shown();
            shown.colour = kRowAmber;
            break;
        case BoardRow::State::kNotRun:
            shown.verdict = kNotRun.Shown();
            shown.colour = kRowGrey;
            break;
    }
    // Only an ended board has a verdict to put the duration after; without the check a running row
    // would show a bare comma and a time. A board that ended with no time counted keeps the
    // verdict alone.
    if (HasEnded(row.state) && row.seconds > 0) {
        shown.verdict += ", " + ClockText(static_cast<int64_t>(std::llround(row.seconds)));
    }
    // Continuous mode: what the slot waits for in the step column, its counts in their
    // own.
    shown.done = row.boardsDone;
    shown.failed = row.boardsFailed;
    // This has to follow the code above, because it replaces the step and the time left set there.
    // The verdict and colour of the slot's state stay visible while it waits.
    if (row.waiting != SlotWait::kNone) {
        shown.waiting = SlotWaitText(row.waiting).Shown();
        shown.step = shown.waiting;
        shown.timeLeft.clear();
    }
    // A slot still waiting for its first board shows its zero counts. A row that neither waits nor
    // has counted a board leaves the column empty.
    if (row.waiting != SlotWait::kNone || row.boardsDone + row.boardsFailed > 0) {
        shown.boards = Say(TextId::kSlotCounts, row.boardsDone, row.boardsFailed).Shown();
    }
    return shown;
}

StationCounts CountRows(const std::vector<StationTableRow>& rows) {
    StationCounts counts;
    for (const StationTableRow& row : rows) {
        switch (row.state) {
            case BoardRow::State::kSucceeded:
                ++counts.upgraded;
                break;
            case BoardRow::State::kRunning:
                ++counts.running;
                break;
            case BoardRow::State::kQueued:
                ++counts.waiting;
                break;
            // Takes in failed, stopped and not run, so the four state counts add up to the number
            // of rows.
            default:
                ++counts.failed;
                break;
        }
        // These add up the boards each slot has handled and do not depend on the row's present
        // state: a slot with 3 done that is running again adds 1 to running and 3 here.
        counts.boardsDone += row.done;
        counts.boardsFailed += row.failed;
    }
    return counts;
}

std::string StationCountsText(const StationCounts& c) {
    std::string text = Format(kCounts.Shown(), c.upgraded, c.failed, c.running, c.waiting);
    // Without continuous mode both sums stay 0 and the text ends after the four state counts.
    if (c.boardsDone + c.boardsFailed > 0) {
        text += "    " + Say(TextId::kStationSlotCounts, c.boardsDone, c.boardsFailed).Shown();
    }
    return text;
}

// No lock is taken, as no other thread can know the table yet. The entries are made here and none
// is added or removed later, so row indexes stay valid for the table's life.
StationTable::StationTable(const std::vector<UpgradeTarget>& targets,
                           const std::vector<std::string>& adapters) {
    for (size_t i = 0; i < targets.size(); ++i) {
        Entry entry;
        entry.board.label = targets[i].label;
        entry.adapter = i < adapters.size() ? adapters[i] : "";
        entry.shown = TableRowFor(entry.board, entry.adapter);
        entries_.push_back(std::move(entry));
    }
}

// The rows not named keep their verdicts and lines, so the result of an earlier round stays on
// screen beside the boards being run again.
void StationTable::BeginRound(const std::vector<size_t>& rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    round_ = rows;
    for (size_t row : rows) {
        // at() throws std::out_of_range for a row the table does not have.
        Entry& entry = entries_.at(row);
        entry.board = BoardRow{};
        // The board was just cleared, so its label comes back from the shown row, which must be
        // read before the next statement overwrites it.
        entry.board.label = entry.shown.target;
        entry.shown = TableRowFor(entry.board, entry.adapter);
        entry.lines.clear();
    }
    // The lines count as changed too, because they were removed: a reader that remembers how many
    // it has shown must start again from 0.
    dirty_ = linesDirty_ = true;
}

// The caller must hold mutex_. With no round set, the station's index is the row itself. After
// BeginRound({1, 3}), index 1 is row 3 and index 2 gives nullptr, which the callers treat as a
// report to ignore.
StationTable::Entry* StationTable::EntryOf(size_t stationIndex) {
    if (round_.empty()) {
        return stationIndex < entries_.size() ? &entries_[stationIndex] : nullptr;
    }
    return stationIndex < round_.size() ? &entries_[round_[stationIndex]] : nullptr;
}

void StationTable::Line(const StationBoard& board, const ShownLine& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Entry* entry = EntryOf(board.index)) {
        entry->lines.push_back(line.Line());
        linesDirty_ = true;
    }
}

void StationTable::Rows(const std::vector<BoardRow>& rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < rows.size(); ++i) {
        Entry* entry = EntryOf(i);
        if (entry == nullptr) {
            continue;
        }
        entry->board = rows[i];
        StationTableRow shown = TableRowFor(rows[i], entry->adapter);
        // Progress too small to alter the visible text or percentage causes no repaint: at 2000
        // bytes in total, going from 500 to 510 leaves the percentage at 25.
        if (!(shown == entry->shown)) {
            entry->shown = std::move(shown);
            dirty_ = true;
        }
    }
}

void StationTable::Ended(const StationBoard& board) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = EntryOf(board.index);
    if (entry == nullptr) {
        return;
    }
    // Why it did not succeed closes its lines.
    const std::string& why = board.result.explanation.Shown();
    // A result without an explanation adds no line, so the lines are not marked as changed.
    if (!why.empty()) {
        entry->lines.push_back("=> " + why + "\r\n");
        linesDirty_ = true;
    }
}

// When it returns false, *change is left as it was, so the caller must look at the result before
// using it.
bool StationTable::TakeChange(Clock::time_point now, Change* change) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dirty_ && !linesDirty_) {
        return false;
    }
    // A default lastTaken_ means nothing was taken yet, so the first call passes at once. A change
    // held back here is not lost, since the flags stay set: after a take at 0 ms, a change at 40
    // ms is refused at 60 ms and delivered by a call at 100 ms.
    if (lastTaken_ != Clock::time_point{} && now - lastTaken_ < kRepaintEvery) {
        return false;
    }
    lastTaken_ = now;
    change->rows.clear();
    change->changedRows.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        change->rows.push_back(entries_[i].shown);
        // taken_ is empty before the first take, so that one reports every row as changed.
        if (i >= taken_.size() || !(taken_[i] == entries_[i].shown)) {
            change->changedRows.push_back(i);
        }
    }
    change->counts = CountRows(change->rows);
    change->linesChanged = linesDirty_;
    taken_ = change->rows;
    // Cleared under the same lock as the copy, so a report that arrives afterwards sets the flags
    // again and is seen by the next take.
    dirty_ = linesDirty_ = false;
    return true;
}

std::vector<StationTableRow> StationTable::RowsNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<StationTableRow> rows;
    for (const Entry& entry : entries_) {
        rows.push_back(entry.shown);
    }
    return rows;
}

std::vector<std::string> StationTable::LinesOf(size_t row, size_t from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An index at or past the end gives an empty list, which is the normal answer when a reader is
    // up to date.
    if (row >= entries_.size() || from >= entries_[row].lines.size()) {
        return {};
    }
    const auto& lines = entries_[row].lines;
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

// These are indexes of table rows, not of the station, which is the form BeginRound() takes.
// Queued and running rows are left out.
std::vector<size_t> StationTable::UnsuccessfulRows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<size_t> rows;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const BoardRow::State state = entries_[i].shown.state;
        if (HasEnded(state) && state != BoardRow::State::kSucceeded) {
            rows.push_back(i);
        }
    }
    return rows;
}

}  // namespace qxv
