/*
 * Exercises the table a station window shows and the control that fills it by running rounds of
 * boards. The table tests hand in rounds, lines, rows and ends as a station would, and take
 * changes out at times they pass in themselves, so the 100 ms pacing is tested without sleeping.
 * The control tests put ScriptBoard in place of real boards through the makeRunner hook, then read
 * the rows and the record file. Board numbers count within the current round, so BeginRound has to
 * come before that round's lines and rows.
 */
#include "session/station_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/language.h"
#include "session/station_control.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using State = BoardRow::State;
using Clock = StationTable::Clock;

// One name serves as label, file tag and identity, so boards stay distinct as long as their labels
// differ.
UpgradeTarget Serial(const std::string& label) {
    UpgradeTarget target;
    target.port = "/dev/" + label;
    target.label = target.fileTag = target.identity = label;
    return target;
}

// A station's row: label, state, then step, bytes done and total, rate, time left, took.
BoardRow R(const char* label, State state, const char* step = "", int64_t done = 0,
           int64_t total = 0, double rate = 0, double left = -1, double seconds = 0) {
    BoardRow row;
    row.label = label;
    row.state = state;
    row.step = step;
    row.bytesDone = done;
    // A total of 0 means there is nothing to measure against; the table then gives a percent of
    // -1.
    row.bytesTotal = total;
    row.rate = rate;
    // -1, the default, stands for no estimate and shows as an empty time left.
    row.secondsLeft = left;
    row.seconds = seconds;
    return row;
}

// The display language is one setting for the whole process and the expected texts are English.
// TearDown sets Chinese, so tests that run later do not inherit English from here.
class English : public ::testing::Test {
  protected:
    void SetUp() override { SetDisplayLanguage(Language::kEnglish); }
    void TearDown() override { SetDisplayLanguage(Language::kChinese); }
};

using StationTableRows = English;

// What the table shows for each state a station reports.
TEST_F(StationTableRows, EachStationStateGivesItsStepPercentFiguresAndVerdictColour) {
    struct Case {
        BoardRow in;
        std::string step;
        int percent;
        std::string rate;
        std::string timeLeft;
        std::string verdict;
        uint32_t colour;
    };
    // The numbers can be followed through: 250 of 1000 bytes is 25 percent, 11520 bytes a second
    // is "11.5 kB/s" and 9000 is "9.00 kB/s" (three digits, thousands), 65.2 s left is "1:05" and
    // 100.4 s taken is "1:40". A board that has ended keeps its rate but has no time left.
    const Case cases[] = {
        {R("a", State::kQueued), "waiting", -1, "", "", "", kRowBlue},
        {R("a", State::kRunning, "starting"), "starting the run", -1, "", "", "", kRowBlue},
        {R("a", State::kRunning, "send-package", 250, 1000, 11520, 65.2), "sending the package", 25,
         "11.5 kB/s", "1:05", "", kRowBlue},
        {R("a", State::kSucceeded, "", 1000, 1000, 11520, -1, 83), "", 100, "11.5 kB/s", "",
         "Upgraded, 1:23", kRowGreen},
        {R("a", State::kFailed, "boot-prompt", 0, 0, 0, -1, 100.4), "waiting for the boot prompt",
         -1, "", "", "Failed, 1:40", kRowRed},
        {R("a", State::kStopped, "send-package", 600, 1000, 9000, -1, 7), "sending the package", 60,
         "9.00 kB/s", "", "Stopped, 0:07", kRowAmber},
        {R("a", State::kNotRun), "", -1, "", "", "Not run", kRowGrey},
    };
    for (const Case& c : cases) {
        const StationTableRow row = TableRowFor(c.in, "FTDI FT232R");
        // Every row is labelled "a", so the state's number is what tells a failing case apart in
        // the output.
        SCOPED_TRACE(static_cast<int>(c.in.state));
        EXPECT_EQ(row.target, "a");
        EXPECT_EQ(row.adapter, "FTDI FT232R");
        EXPECT_EQ(row.step, c.step);
        EXPECT_EQ(row.percent, c.percent);
        EXPECT_EQ(row.rate, c.rate);
        EXPECT_EQ(row.timeLeft, c.timeLeft);
        EXPECT_EQ(row.verdict, c.verdict);
        EXPECT_EQ(row.colour, c.colour);
    }
    // Four different numbers, so two counts in the wrong places would show.
    EXPECT_EQ(StationCountsText({2, 1, 3, 4}), "Upgraded 2    failed 1    running 3    waiting 4");
}

// A StationBoard as the station hands it to its observers.
StationBoard BoardAt(size_t index, const UpgradeTarget& target) {
    // Only the target's address is kept, so the target must outlive the board; a temporary passed
    // here would leave it dangling.
    StationBoard board;
    board.index = index;
    board.target = &target;
    return board;
}

// A run of events from a station of three boards, then a second round of the failed one:
// the rows, counts and lines follow, and the window gets changes at most every 100 ms.
TEST_F(StationTableRows, FollowsTheEventsOfTwoRoundsAndRepaintsAtMostTenTimesASecond) {
    const std::vector<UpgradeTarget> targets = {Serial("a"), Serial("b"), Serial("c")};
    // Three targets but two adapter names: the third row has to come out with an empty adapter.
    StationTable table(targets, {"adapter a", "adapter b"});
    StationTable::Change change;
    // The clock is read only here; each later time is this one plus a fixed offset, so a slow
    // machine changes nothing.
    const Clock::time_point t0 = Clock::now();
    ASSERT_TRUE(table.TakeChange(t0, &change));  // the first picture: every row waiting
    EXPECT_EQ(change.counts.waiting, 3);
    EXPECT_EQ(change.rows[2].adapter, "");
    EXPECT_FALSE(table.TakeChange(t0 + std::chrono::seconds(1), &change));  // nothing new

    // Each place in the list is a board number of the round and each value its table row. In this
    // round the two are the same.
    table.BeginRound({0, 1, 2});
    StationBoard a = BoardAt(0, targets[0]), b = BoardAt(1, targets[1]);
    table.Line(a, ShownLine::FromInfoLine("2026-01-01 00:00:00:000 => a one\r\n"));
    table.Line(b, ShownLine::FromInfoLine("2026-01-01 00:00:00:000 => b one\r\n"));
    table.Rows({R("a", State::kRunning, "send-module", 10, 100),
                R("b", State::kRunning, "boot-prompt"), R("c", State::kQueued)});
    // Within 100 ms of the last change taken nothing is handed over; after it, all of it.
    const Clock::time_point t1 = t0 + std::chrono::seconds(2);
    ASSERT_TRUE(table.TakeChange(t1, &change));
    // Row 2 was reported as queued, which it was already, so it does not count as changed.
    EXPECT_EQ(change.changedRows, (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(change.linesChanged);
    EXPECT_EQ(change.counts.running, 2);
    EXPECT_EQ(change.rows[0].percent, 10);
    table.Rows({R("a", State::kRunning, "send-module", 50, 100),
                R("b", State::kRunning, "boot-prompt"), R("c", State::kRunning, "starting")});
    // The limit is exact: 99 ms after the last change taken is too early, 100 ms is enough. The
    // refused call loses nothing, as the rows reported before it arrive with the next one.
    EXPECT_FALSE(table.TakeChange(t1 + std::chrono::milliseconds(99), &change));
    ASSERT_TRUE(table.TakeChange(t1 + std::chrono::milliseconds(100), &change));
    // The same row was reported again for b, so only a's new percent and c's start are changes.
    EXPECT_EQ(change.changedRows, (std::vector<size_t>{0, 2}));
    EXPECT_FALSE(change.linesChanged);

    b.result.explanation = Said::Plain("no boot prompt within 100 s; reset the board");
    // The explanation of the end becomes one more line of the board, with "=> " in front and no
    // time.
    table.Ended(b);
    table.Rows({R("a", State::kSucceeded, "", 100, 100, 0, -1, 3),
                R("b", State::kFailed, "boot-prompt", 0, 0, 0, -1, 100),
                R("c", State::kStopped, "send-package", 5, 100, 0, -1, 1)});
    ASSERT_TRUE(table.TakeChange(t1 + std::chrono::seconds(1), &change));
    EXPECT_EQ(change.counts.upgraded, 1);
    // A stopped board counts as failed: b failed and c was stopped, which makes 2. Both are also
    // the rows to run again.
    EXPECT_EQ(change.counts.failed, 2);
    EXPECT_EQ(change.counts.running, 0);
    EXPECT_EQ(table.UnsuccessfulRows(), (std::vector<size_t>{1, 2}));
    const std::vector<std::string> bLines = table.LinesOf(1);
    ASSERT_EQ(bLines.size(), 2u);
    EXPECT_NE(bLines[0].find("b one"), std::string::npos);
    EXPECT_EQ(bLines[1], "=> no boot prompt within 100 s; reset the board\r\n");
    // The second argument limits how many lines are returned: here one of b's two.
    EXPECT_EQ(table.LinesOf(1, 1).size(), 1u);
    // There is no row 9; the answer is an empty list and not an error.
    EXPECT_TRUE(table.LinesOf(9).empty());

    // The second round runs b and c as its boards 0 and 1; a keeps its row and lines.
    table.BeginRound({1, 2});
    // Board 0 of this round is table row 1, so its target is b. Taking the number for a row would
    // put b's line under a.
    const StationBoard again = BoardAt(0, targets[1]);
    table.Line(again, ShownLine::FromInfoLine("2026-01-01 00:05:00:000 => b again\r\n"));
    // The rows cover just the round's two boards, in the round's order: the first goes to table
    // row 1, the second to row 2.
    table.Rows({R("b", State::kRunning, "send-module", 1, 2), R("c", State::kQueued)});
    ASSERT_TRUE(table.TakeChange(t1 + std::chrono::seconds(2), &change));
    EXPECT_EQ(change.rows[0].state, State::kSucceeded);
    EXPECT_EQ(change.rows[1].percent, 50);
    EXPECT_EQ(change.rows[2].state, State::kQueued);
    EXPECT_EQ(table.LinesOf(0).size(), 1u);
    // A new round starts b's lines afresh: the line and the explanation of the first round are
    // gone.
    ASSERT_EQ(table.LinesOf(1).size(), 1u);
    EXPECT_NE(table.LinesOf(1)[0].find("b again"), std::string::npos);
}

// A board of a script: fails at once, succeeds at once, or runs until it is stopped.
class ScriptBoard final : public BoardRunner {
  public:
    enum class Script { kFail, kSucceed, kRunUntilStopped };
    // The window and the counter are kept as references, so both must outlive the board.
    ScriptBoard(Script script, ReportTarget& window, std::atomic<int>& waiting)
        : script_(script), window_(window), waiting_(waiting) {}
    BoardResult Run() override {
        BoardResult result;
        result.ran = true;
        window_.AppendInfoLine("2026-01-01 00:00:00:000 => line\r\n");
        if (script_ == Script::kFail) {
            result.outcome.verdict = RunVerdict::kFailed;
            result.outcome.failedStep = RunStep::kBootPrompt;
        } else if (script_ == Script::kSucceed) {
            result.outcome.verdict = RunVerdict::kSucceeded;
        } else {
            // Raised before the wait, to tell the test that this board is in its run. A stop that
            // arrives between here and the wait is not lost: the flag is set under the mutex and
            // the wait checks it before sleeping.
            ++waiting_;
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_; });
            result.outcome.verdict = RunVerdict::kStopped;
            result.outcome.failedStep = RunStep::kSendModule;
        }
        return result;
    }
    void RequestStop() override {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        wake_.notify_all();
    }
    BoardSample Sample() const override { return {}; }

  private:
    Script script_;
    ReportTarget& window_;
    std::atomic<int>& waiting_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_ and never reset, so a board serves one run; makeRunner builds a new one
    // each time.
    bool stop_ = false;
};

// A line end at the end of the file adds no empty entry, so the count is the number of rows. A
// file that cannot be opened gives an empty list.
std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Start all with one board failing and one held until Stop; then the two that did not
// succeed run again (now both succeed). Every board's end is one record row.
TEST(StationControl, StartStopAndRunTheFailedAgainKeepOneRecordRowPerBoardEnd) {
    test::TempDir dir;
    std::atomic<int> waiting{0};
    std::atomic<int> round{1};
    StationControlOptions options;
    options.logDir = dir.path().string();
    options.toolVersion = "9.9";
    options.adapters = {"x", "y", "z"};
    options.makeRunner = [&](const UpgradeTarget& target, RunLog&, const std::string&,
                             ReportTarget& window, BoardRunListener&) {
        using S = ScriptBoard::Script;
        // The second round succeeds throughout; in the first the label decides: b fails, c runs
        // until stopped, a succeeds.
        const S script = round.load() == 2     ? S::kSucceed
                         : target.label == "b" ? S::kFail
                         : target.label == "c" ? S::kRunUntilStopped
                                               : S::kSucceed;
        return std::make_unique<ScriptBoard>(script, window, waiting);
    };
    UpgradeJob job;
    job.packagePath = dir.File("fw.pkg");
    StationControl control(job, {Serial("a"), Serial("b"), Serial("c")}, options);
    EXPECT_EQ(control.RecordPath().rfind(dir.path().string(), 0), 0u) << control.RecordPath();
    EXPECT_NE(control.RecordPath().find("QX_Vantorix_Record"), std::string::npos);
    EXPECT_FALSE(control.RunFailedAgain());  // nothing has failed yet

    ASSERT_TRUE(control.StartAll());
    EXPECT_FALSE(control.StartAll());  // one round at a time
    // The stop has to wait until c is in its run, so that c ends as stopped by its script.
    while (waiting.load() == 0) {
        std::this_thread::yield();
    }
    control.StopAll();
    // The rows are final only once the round has ended, so they are read after this.
    control.WaitEnded();
    EXPECT_FALSE(control.Running());
    std::vector<StationTableRow> rows = control.Table().RowsNow();
    EXPECT_EQ(rows[0].state, State::kSucceeded);
    EXPECT_EQ(rows[1].state, State::kFailed);
    EXPECT_EQ(rows[2].state, State::kStopped);
    // The single line is the one c wrote at its start; an end without an explanation adds none.
    EXPECT_EQ(control.Table().LinesOf(2).size(), 1u);

    // Set before the round starts, because makeRunner reads it when it builds the boards.
    round = 2;
    ASSERT_TRUE(control.RunFailedAgain());
    control.WaitEnded();
    rows = control.Table().RowsNow();
    // Row a is not run again and keeps its success from the first round.
    for (const StationTableRow& row : rows) {
        EXPECT_EQ(row.state, State::kSucceeded) << row.target;
    }
    EXPECT_FALSE(control.RunFailedAgain());

    const std::vector<std::string> records = FileLines(control.RecordPath());
    ASSERT_EQ(records.size(), 6u);  // the header, three ends, then two
    EXPECT_EQ(records[0].rfind("start_time,", 0), 0u) << records[0];
    // Entry 4 is the first end of the second round. Both boards succeed there, so it does not
    // matter which of them ended first.
    EXPECT_NE(records[4].find(",succeeded,"), std::string::npos) << records[4];
    EXPECT_FALSE(control.RecordFailed());
}

// A round whose run logs cannot all be made does not start: no board runs, and the window
// has the reason to show.
TEST(StationControl, ARoundWhoseRunLogsCannotBeMadeIsRefused) {
    test::TempDir dir;
    StationControlOptions options;
    options.logDir = dir.File("gone");  // no such folder
    options.adapters = {"x", "y"};
    std::atomic<int> runs{0};
    options.makeRunner = [&](const UpgradeTarget&, RunLog&, const std::string&,
                             ReportTarget& window, BoardRunListener&) {
        ++runs;
        return std::make_unique<ScriptBoard>(ScriptBoard::Script::kSucceed, window, runs);
    };
    StationControl control(UpgradeJob{}, {Serial("a"), Serial("b")}, options);
    EXPECT_FALSE(control.StartAll());
    EXPECT_FALSE(control.Running());
    // The reason names the folder that is missing, so the text can be shown as it is.
    EXPECT_NE(control.LastRefusal().find("gone"), std::string::npos) << control.LastRefusal();
    for (const StationTableRow& row : control.Table().RowsNow()) {
        // No board was started, so every row still waits as it did before the attempt.
        EXPECT_EQ(row.state, State::kQueued);
    }
}

}  // namespace
}  // namespace qxv
