#include "session/station.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/run_log.h"
#include "session/record_keeper.h"
#include "session/verdict_words.h"
#include "support/scripted_port.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

// A board that does what its script says: fail at once, or run until it is stopped.
class FakeBoard final : public BoardRunner {
  public:
    enum class Script { kFail, kRunUntilStopped, kSucceed };
    FakeBoard(Script script, ReportTarget& window, BoardRunListener& listener,
              std::atomic<int>& running)
        : script_(script), window_(window), listener_(listener), running_(running) {}

    BoardResult Run() override {
        BoardResult result;
        ProductInfo product;
        product.productName = "KC6E9";
        product.family = kFamilySlave;
        result.product = product;
        listener_.Accepted(product, SignatureCheck{});
        window_.AppendInfoLine("2026-01-01 00:00:00:000 => first\r\n");
        result.ran = true;
        if (script_ == Script::kSucceed) {
            result.outcome.verdict = RunVerdict::kSucceeded;
        } else if (script_ == Script::kFail) {
            result.outcome.verdict = RunVerdict::kFailed;
            result.outcome.failedStep = RunStep::kBootPrompt;
            result.outcome.failingLine = "no prompt";
        } else {
            ++running_;
            std::unique_lock<std::mutex> lock(mutex_);
            stopped_.wait(lock, [this] { return stopAsked_; });
            result.outcome.verdict = RunVerdict::kStopped;
            result.outcome.failedStep = RunStep::kSendPackage;
        }
        listener_.WorkerEnded();
        return result;
    }
    void RequestStop() override {
        std::lock_guard<std::mutex> lock(mutex_);
        stopAsked_ = true;
        stopped_.notify_all();
    }
    BoardSample Sample() const override { return {}; }

  private:
    Script script_;
    ReportTarget& window_;
    BoardRunListener& listener_;
    std::atomic<int>& running_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopAsked_ = false;
};

// Counts what each board told, by label.
class Tally final : public StationObserver {
  public:
    void Started(const StationBoard& b, const ProductInfo&, const SignatureCheck&) override {
        ++Of(b).started;
    }
    void Line(const StationBoard& b, const ShownLine&) override { ++Of(b).lines; }
    void WorkerEnded(const StationBoard& b) override { ++Of(b).workerEnded; }
    void Stopping() override { ++stops; }
    void Ended(const StationBoard& b) override {
        ++Of(b).ended;
        std::lock_guard<std::mutex> lock(mutex_);
        order.push_back(b.target->label);
    }
    struct Counts {
        int started = 0, lines = 0, workerEnded = 0, ended = 0;
    };
    Counts& Of(const StationBoard& b) {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts[b.target->label];
    }
    std::mutex mutex_;
    std::map<std::string, Counts> counts;
    std::vector<std::string> order;
    std::atomic<int> stops{0};
};

UpgradeTarget Serial(const std::string& label) {
    UpgradeTarget target;
    target.port = "/dev/" + label;
    target.label = target.fileTag = target.identity = label;
    return target;
}

TEST(Station, ThreeBoardsOneFailingAndAStopInTheMiddleEndEachBoardOnce) {
    test::TempDir dir;
    const std::vector<UpgradeTarget> targets = {Serial("a"), Serial("b"), Serial("c")};
    std::atomic<int> running{0};
    StationOptions options;
    options.jobs = 1;  // a, then b; c waits its turn and never gets it
    options.logDir = dir.path().string();
    options.makeRunner = [&](const UpgradeTarget& target, RunLog&, const std::string&,
                             ReportTarget& window, BoardRunListener& listener) {
        const auto script =
            target.label == "a" ? FakeBoard::Script::kFail : FakeBoard::Script::kRunUntilStopped;
        return std::make_unique<FakeBoard>(script, window, listener, running);
    };
    UpgradeJob job;
    job.packagePath = dir.File("firmware.pkg");
    Station station(job, targets, options);
    Tally tally;
    RecordKeeper records(dir.File("line.csv"), job, "ab", "9.9", true);
    station.AddObserver(tally);
    station.AddObserver(records);

    // The stop comes while b runs.
    station.Run([&running] { return running.load() > 0; });

    EXPECT_EQ(tally.stops.load(), 1);
    for (const char* label : {"a", "b", "c"}) {
        EXPECT_EQ(tally.counts[label].ended, 1) << label;
    }
    EXPECT_EQ(tally.order.front(), "a");
    EXPECT_EQ(tally.counts["a"].started, 1);
    EXPECT_EQ(tally.counts["b"].lines, 1);
    EXPECT_EQ(tally.counts["c"].started, 0);
    EXPECT_EQ(tally.counts["c"].workerEnded, 0);

    const std::vector<const StationBoard*> boards = station.Boards();
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_STREQ(VerdictName(boards[0]->result.outcome.verdict, boards[0]->started), "failed");
    EXPECT_STREQ(VerdictName(boards[1]->result.outcome.verdict, boards[1]->started), "stopped");
    EXPECT_STREQ(VerdictName(boards[2]->result.outcome.verdict, boards[2]->started), "not-run");
    EXPECT_EQ(boards[2]->row.state, BoardRow::State::kNotRun);
    EXPECT_NE(
        boards[2]->result.explanation.english.find("stopped on request before this board's turn"),
        std::string::npos)
        << boards[2]->result.explanation.english;
    EXPECT_EQ(boards[1]->row.state, BoardRow::State::kStopped);

    // One record row per board, in the order they ended, after the header.
    EXPECT_FALSE(records.Failed());
    std::ifstream csv(dir.File("line.csv"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(csv, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[1].find(",a,firmware.pkg,ab,KC6E9,slave,9.9,"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find(",failed,no prompt,"), std::string::npos) << rows[1];
    int stopped = 0, notRun = 0;
    for (size_t i = 2; i < rows.size(); ++i) {
        stopped += rows[i].find(",stopped,") != std::string::npos;
        notRun += rows[i].find(",not-run,") != std::string::npos &&
                  rows[i].find("before this board's turn") != std::string::npos;
    }
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(notRun, 1);
}

// The system gives no thread for one board: that board ends as failed with its reason and
// its record, and the others run as usual.
TEST(Station, ABoardWithoutAThreadEndsAsFailedWithItsReason) {
    test::TempDir dir;
    const std::vector<UpgradeTarget> targets = {Serial("a"), Serial("b")};
    std::atomic<int> running{0};
    StationOptions options;
    options.logDir = dir.path().string();
    options.makeRunner = [&](const UpgradeTarget&, RunLog&, const std::string&,
                             ReportTarget& window, BoardRunListener& listener) {
        return std::make_unique<FakeBoard>(FakeBoard::Script::kFail, window, listener, running);
    };
    int threads = 0;
    options.startThread = [&threads](std::function<void()> body) {
        if (++threads == 2) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    };
    UpgradeJob job;
    Station station(job, targets, options);
    Tally tally;
    struct Notices final : StationObserver {
        void Notice(const StationBoard& b, const BoardNotice& n) override {
            seen.push_back(b.target->label + ":" + n.detail);
        }
        std::vector<std::string> seen;
    } notices;
    RecordKeeper records(dir.File("line.jsonl"), job, "", "9.9", true);
    station.AddObserver(tally);
    station.AddObserver(notices);
    station.AddObserver(records);
    station.Run([] { return false; });

    EXPECT_EQ(tally.counts["a"].ended, 1);
    EXPECT_EQ(tally.counts["b"].ended, 1);
    const StationBoard& b = *station.Boards()[1];
    EXPECT_EQ(b.result.outcome.verdict, RunVerdict::kFailed);
    EXPECT_EQ(b.result.outcome.failedStep, RunStep::kStartBoard);
    EXPECT_NE(b.result.outcome.failingLine.find("cannot start the board's run"), std::string::npos);
    EXPECT_EQ(b.result.explanation.english.rfind("the upgrade failed at step 'start-board': ", 0),
              0u)
        << b.result.explanation.english;
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(notices.seen[0].rfind("b:", 0), 0u) << notices.seen[0];
    std::ifstream jsonl(dir.File("line.jsonl"));
    int rows = 0;
    for (std::string line; std::getline(jsonl, line);) {
        ++rows;
    }
    EXPECT_EQ(rows, 2);
}

// Continuous mode over a scripted port: which boards of a slot are run, each with a run
// log and a record row of its own, and what the slot waits for in between.
struct ContinuousCase {
    const char* name;
    std::vector<test::Step> port;  // every wait of the slot, one after another
    int boards;                    // boards run
    std::vector<SlotWait> waits;   // what the slot waited for, in order
};

void PrintTo(const ContinuousCase& c, std::ostream* os) {
    *os << c.name;
}

const test::Step kStill = {"A", ""};
const std::string kUpdater = "QuelLis Updating\r\n";

const ContinuousCase kContinuousCases[] = {
    // The upgraded board stays and keeps talking, its banner again included: never a
    // second run on it.
    {"StillPresentAfterSuccess",
     {kStill, {"A", "restart"}, {"A", kUpdater}, kStill, {"A", "nmea"}, {"A", kUpdater}},
     1,
     {SlotWait::kRemoval}},
    // Behind an adapter that stays: a power-up (silence, then the banner) is the next
    // board, which is then waited for in turn.
    {"PowerCycleBehindAStayingAdapter",
     {kStill, kStill, kStill, kStill, {"A", kUpdater}, kStill, {"A", "nmea"}},
     2,
     {SlotWait::kRemoval, SlotWait::kNone, SlotWait::kRemoval}},
    // Re-plugged twice: three boards.
    {"ReplugTwice",
     {kStill, {"", ""}, {"B", ""}, {"B", ""}, {"", ""}, {"C", ""}, {"C", ""}},
     3,
     {SlotWait::kRemoval, SlotWait::kNextBoard, SlotWait::kNone, SlotWait::kRemoval,
      SlotWait::kNextBoard, SlotWait::kNone, SlotWait::kRemoval}},
};

class ContinuousStation : public ::testing::TestWithParam<ContinuousCase> {};

TEST_P(ContinuousStation, RunsEachNewBoardOnceWithItsOwnLogAndRecord) {
    const ContinuousCase& c = GetParam();
    test::TempDir dir;
    const std::vector<UpgradeTarget> targets = {Serial("a")};
    std::atomic<int> running{0};
    std::atomic<int> runs{0};
    std::atomic<bool> scriptDone{false};
    StationOptions options;
    options.logDir = dir.path().string();
    options.continuous = true;
    options.makePortMonitor = [] { return nullptr; };  // only the script moves the waits
    options.waiterOptions.slice = std::chrono::milliseconds(1);
    options.waiterOptions.powerOffGap = std::chrono::milliseconds(3);
    options.makePresence = [&] {
        auto port = std::make_unique<test::ScriptedPort>(c.port);
        port->onEnd = [&scriptDone] { scriptDone.store(true); };
        return port;
    };
    std::vector<std::string> logNames;
    options.makeRunner = [&](const UpgradeTarget&, RunLog& log, const std::string& logName,
                             ReportTarget& window, BoardRunListener& listener) {
        // As a board's run begins its log (on the station's thread here).
        EXPECT_TRUE(log.Open(logName, true)) << logName;
        logNames.push_back(log.FileName());
        ++runs;
        return std::make_unique<FakeBoard>(FakeBoard::Script::kSucceed, window, listener, running);
    };
    UpgradeJob job;
    job.packagePath = dir.File("firmware.pkg");
    Station station(job, targets, options);
    struct Waits final : StationObserver {
        void Waiting(const StationBoard& b) override { seen.push_back(b.waiting); }
        std::vector<SlotWait> seen;
    } waits;
    Tally tally;
    RecordKeeper records(dir.File("line.csv"), job, "ab", "9.9", true);
    station.AddObserver(tally);
    station.AddObserver(waits);
    station.AddObserver(records);
    station.Run([&scriptDone] { return scriptDone.load(); });

    // runs counts the runners made: the first board's is made with the station.
    EXPECT_EQ(runs.load(), c.boards);
    EXPECT_EQ(tally.counts["a"].ended, c.boards);
    EXPECT_EQ(tally.counts["a"].started, c.boards);
    // The stop ends the last wait; the observers hear its end.
    std::vector<SlotWait> expected = c.waits;
    expected.push_back(SlotWait::kNone);
    EXPECT_EQ(waits.seen, expected);
    const std::vector<StationBoard> ended = station.EndedBoards();
    ASSERT_EQ(ended.size(), static_cast<size_t>(c.boards));
    for (size_t i = 0; i < ended.size(); ++i) {
        EXPECT_TRUE(ended[i].result.Succeeded());
        EXPECT_EQ(ended[i].done, static_cast<int>(i) + 1);
        EXPECT_EQ(ended[i].failed, 0);
    }
    EXPECT_EQ(station.Boards()[0]->row.boardsDone, c.boards);
    EXPECT_EQ(station.Boards()[0]->row.waiting, SlotWait::kNone);
    // Each board its own run log; one record row each after the header.
    std::set<std::string> distinct(logNames.begin(), logNames.end());
    EXPECT_EQ(distinct.size(), logNames.size());
    std::ifstream csv(dir.File("line.csv"));
    int rows = 0;
    for (std::string line; std::getline(csv, line);) {
        rows += line.find(",succeeded,") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(rows, c.boards);
}

INSTANTIATE_TEST_SUITE_P(Table, ContinuousStation, ::testing::ValuesIn(kContinuousCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A port monitor's changes move the waits on: with slices of an hour, only the devices
// appearing in the monitored folder make the slot look (the adapter gone, then back).
TEST(ContinuousStation, APortMonitorsChangesMakeTheWaitsLookAtOnce) {
    test::TempDir dir;
    test::TempDir devices;
    std::atomic<int> running{0};
    std::atomic<bool> scriptDone{false};
    StationOptions options;
    options.logDir = dir.path().string();
    options.continuous = true;
    options.waiterOptions.slice = std::chrono::hours(1);
    options.makePresence = [&] {
        auto port = std::make_unique<test::ScriptedPort>(
            std::vector<test::Step>{{"A", ""}, {"", ""}, {"B", ""}, {"B", ""}});
        port->onEnd = [&scriptDone] { scriptDone.store(true); };
        return port;
    };
    options.makePortMonitor = [&] {
        std::string problem;
        auto monitor = CreateFolderPortMonitor(devices.path().string(), &problem);
        EXPECT_TRUE(monitor) << problem;
        return monitor;
    };
    options.makeRunner = [&](const UpgradeTarget&, RunLog&, const std::string&,
                             ReportTarget& window, BoardRunListener& listener) {
        return std::make_unique<FakeBoard>(FakeBoard::Script::kSucceed, window, listener, running);
    };
    UpgradeJob job;
    const std::vector<UpgradeTarget> targets = {Serial("a")};
    Station station(job, targets, options);
    // What the slot waits for, for the test's thread.
    struct Waits final : StationObserver {
        void Waiting(const StationBoard& b) override {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(b.waiting);
            changed.notify_all();
        }
        void AwaitCount(size_t n) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return seen.size() >= n; });
        }
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<SlotWait> seen;
    } waits;
    station.AddObserver(waits);
    std::thread line([&] {
        // Each device event once the slot has taken the one before.
        const size_t after[] = {1, 2, 4};  // removal; next board; the second board's removal
        int n = 0;
        for (const size_t count : after) {
            waits.AwaitCount(count);
            std::ofstream(devices.File("ttyUSB" + std::to_string(n++)));
        }
    });
    station.Run([&scriptDone] { return scriptDone.load(); });
    line.join();
    EXPECT_EQ(station.EndedBoards().size(), 2u);
    EXPECT_EQ(waits.seen,
              (std::vector<SlotWait>{SlotWait::kRemoval, SlotWait::kNextBoard, SlotWait::kNone,
                                     SlotWait::kRemoval, SlotWait::kNone}));
}

TEST(RateMeter, RateOverTheLastSecondsAndNotBeforeTheFirstByte) {
    using namespace std::chrono_literals;
    const RateMeter::Clock::time_point t0{};
    RateMeter meter;
    meter.Add(t0, 0);
    meter.Add(t0 + 10s, 0);  // a long wait for the board
    EXPECT_EQ(meter.Rate(), 0);
    meter.Add(t0 + 10s + 200ms, 1000);
    EXPECT_EQ(meter.Rate(), 0);  // a fifth of a second is no rate yet
    meter.Add(t0 + 11s, 5000);
    EXPECT_DOUBLE_EQ(meter.Rate(), 5000.0);  // the wait does not count
    EXPECT_DOUBLE_EQ(meter.SecondsLeft(5000, 15000), 2.0);
    EXPECT_LT(meter.SecondsLeft(5000, 0), 0);
    meter.Add(t0 + 20s, 50000);  // only the last three seconds count
    meter.Add(t0 + 21s, 60000);
    EXPECT_DOUBLE_EQ(meter.Rate(), 10000.0);
}

// A slot with nothing behind its name when the line starts waits for its first board as
// for a next one: no failure, no run log and no record row until a board is there; a stop
// before it comes leaves the slot not run, counted neither done nor failed.
TEST(ContinuousStation, AnEmptySlotAtTheStartWaitsForItsFirstBoard) {
    for (const bool boardComes : {true, false}) {
        SCOPED_TRACE(boardComes ? "a board comes" : "stopped while empty");
        test::TempDir dir;
        std::atomic<int> running{0};
        std::atomic<bool> scriptDone{false};
        StationOptions options;
        options.logDir = dir.path().string();
        options.continuous = true;
        options.makePortMonitor = [] { return nullptr; };
        options.waiterOptions.slice = std::chrono::milliseconds(1);
        const std::vector<test::Step> comes = {{"", ""}, {"", ""}, {"B", ""}, {"B", ""}};
        const std::vector<test::Step> never = {{"", ""}, {"", ""}, {"", ""}};
        options.makePresence = [&] {
            auto port = std::make_unique<test::ScriptedPort>(boardComes ? comes : never);
            port->onEnd = [&scriptDone] { scriptDone.store(true); };
            return port;
        };
        int opened = 0;
        options.makeRunner = [&](const UpgradeTarget&, RunLog& log, const std::string& logName,
                                 ReportTarget& window, BoardRunListener& listener) {
            EXPECT_TRUE(log.Open(logName, true)) << logName;
            ++opened;
            return std::make_unique<FakeBoard>(FakeBoard::Script::kSucceed, window, listener,
                                               running);
        };
        UpgradeJob job;
        job.packagePath = dir.File("firmware.pkg");
        const std::vector<UpgradeTarget> targets = {Serial("a")};
        Station station(job, targets, options);
        Tally tally;
        RecordKeeper records(dir.File("line.csv"), job, "ab", "9.9", true);
        station.AddObserver(tally);
        station.AddObserver(records);
        station.Run([&scriptDone] { return scriptDone.load(); });

        const std::vector<StationBoard> ended = station.EndedBoards();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(tally.counts["a"].started, boardComes ? 1 : 0);
        EXPECT_EQ(ended[0].result.Succeeded(), boardComes);
        EXPECT_EQ(ended[0].started, boardComes);
        EXPECT_EQ(station.Boards()[0]->row.boardsDone, boardComes ? 1 : 0);
        EXPECT_EQ(station.Boards()[0]->row.boardsFailed, 0);
        // The log made with the station went unused: only a board that ran keeps one.
        int logs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            logs += entry.path().filename().string().rfind("QX_Vantorix_Log", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(logs, boardComes ? 1 : 0);
        std::ifstream csv(dir.File("line.csv"));
        int succeeded = 0, failed = 0;
        for (std::string line; std::getline(csv, line);) {
            succeeded += line.find(",succeeded,") != std::string::npos ? 1 : 0;
            failed += line.find(",failed,") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(succeeded, boardComes ? 1 : 0);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(opened, boardComes ? 2 : 1);  // the station's first runner, then the board's
    }
}

}  // namespace
}  // namespace qxv
