#pragma once
// A station as a window's table shows it, without a toolkit: a row per board (its target
// and adapter, the step, the percentage, the rate, the time left, the verdict in its
// colour), the counts at the top, and the lines of each board for the information box.
// The boards' threads and the station's thread fill it; the window's thread takes what
// changed at most ten times a second, never waiting for a board.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "session/board_row.h"
#include "session/station.h"

namespace qxv {

// Colours of a row's bar and verdict, as 0x00BBGGRR values.
inline constexpr uint32_t kRowBlue = 0xD07800;
inline constexpr uint32_t kRowGreen = 0x008000;
inline constexpr uint32_t kRowRed = 0x0000D0;
inline constexpr uint32_t kRowGrey = 0x808080;
inline constexpr uint32_t kRowAmber = 0x0080C0;

// The table's columns, in order.
// kBoards: continuous mode's boards of the slot so far (empty without it).
enum class StationColumn {
    kTarget,
    kAdapter,
    kStep,
    kProgress,
    kRate,
    kTimeLeft,
    kVerdict,
    kBoards
};
inline constexpr int kStationColumns = 8;
// A column's title in the display language.
std::string StationColumnTitle(StationColumn column);

// The station window's own words, in the display language.
enum class StationText { kStartAll, kStopAll, kRunFailedAgain, kExit, kInformation, kStopping };
std::string StationWindowText(StationText text);

struct StationTableRow {
    std::string target;   // the port or the receiver's address
    std::string adapter;  // what the system knows of the adapter behind it
    std::string step;
    int percent = -1;  // -1 while nothing is known
    std::string rate;
    std::string timeLeft;
    std::string verdict;  // in the display language; empty while queued or running
    uint32_t colour = kRowBlue;
    BoardRow::State state = BoardRow::State::kQueued;
    // Continuous mode: the slot's boards so far and what it waits for (the text in the
    // display language, empty while it runs a board or without continuous mode).
    int done = 0;
    int failed = 0;
    std::string waiting;
    std::string boards;  // "已完成 2, 失败 0" / "2 done, 0 failed"

    bool operator==(const StationTableRow&) const = default;
};

struct StationCounts {
    int upgraded = 0;
    int failed = 0;  // failed, stopped or not run
    int running = 0;
    int waiting = 0;  // queued, or not started yet
    // Continuous mode: every slot's boards so far.
    int boardsDone = 0;
    int boardsFailed = 0;
};

// The row a board's state shows.
StationTableRow TableRowFor(const BoardRow& row, const std::string& adapter);
StationCounts CountRows(const std::vector<StationTableRow>& rows);
// The counts at the top of the window, in the display language (in continuous mode with
// every slot's boards so far after them).
std::string StationCountsText(const StationCounts& counts);

class StationTable final : public StationObserver {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRepaintEvery{100};

    // One row per target, in order; adapters[i] describes targets[i] (may be shorter).
    StationTable(const std::vector<UpgradeTarget>& targets,
                 const std::vector<std::string>& adapters);

    // A round of the station runs the rows given, board i of the station being row
    // rows[i]; those rows start over (queued, no lines).
    void BeginRound(const std::vector<size_t>& rows);

    void Line(const StationBoard& board, const ShownLine& line) override;
    void Rows(const std::vector<BoardRow>& rows) override;
    void Ended(const StationBoard& board) override;

    // What the window's thread takes.
    struct Change {
        std::vector<StationTableRow> rows;  // every row, as it stands
        std::vector<size_t> changedRows;    // the rows that differ from the last change taken
        StationCounts counts;
        bool linesChanged = false;  // some board has new lines
    };
    // The rows as they stand now, when kRepaintEvery has passed since the last change taken
    // and something changed; false otherwise (nothing to repaint).
    bool TakeChange(Clock::time_point now, Change* change);
    // The rows as they stand, whether or not anything changed.
    std::vector<StationTableRow> RowsNow() const;
    // The lines of a row from index from on (what its information box has not shown yet).
    std::vector<std::string> LinesOf(size_t row, size_t from = 0) const;
    // The rows whose boards did not succeed (failed, stopped, not run), in order.
    std::vector<size_t> UnsuccessfulRows() const;

  private:
    struct Entry {
        BoardRow board;
        StationTableRow shown;
        std::vector<std::string> lines;
        std::string adapter;
    };
    Entry* EntryOf(size_t stationIndex);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<size_t> round_;  // station index -> row
    std::vector<StationTableRow> taken_;
    bool dirty_ = true;
    bool linesDirty_ = false;
    Clock::time_point lastTaken_{};
};

}  // namespace qxv
