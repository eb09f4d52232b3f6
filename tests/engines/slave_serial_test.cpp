// The slave worker's serial path end to end: the engine against a simulated board on
// a pseudo-terminal, through the real serial driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <clocale>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/message_box.h"
#include "core/run_log.h"
#include "core/sleeper.h"
#include "engines/slave_fixture.h"
#include "serial/scripted_line.h"
#include "serial/serial_backend.h"
#include "serial/termios2_baud.h"
#include "sim/pty_port.h"
#include "sim/slave_board.h"
#include "support/log_reader.h"

namespace qxv::test {
namespace {

// Runs that fail or are stopped leave this as the last text in the window, so the tests below
// compare it with the end of Texts().
constexpr const char* kFailedEnd = "升级失败!";

// The process-wide run log written to a file of the test's own for one scope.
class ScopedRunLog {
  public:
    // The log behind this is one per process, so two of these scopes must not overlap: the first
    // to end would close the log under the other. The path is kept because Lines() reads the file
    // back by name.
    explicit ScopedRunLog(const std::string& path) : path_(path) {
        RunLog::Instance().Open(path, true);
    }
    // Closing here also matters to tests that run later in the same process:
    // TwoWorkersAtOnceEachWriteTheirOwnLog expects to find the process-wide log closed.
    ~ScopedRunLog() { RunLog::Instance().Close(); }
    // The lines so far, without their stamps.
    std::vector<std::string> Lines() const {
        // The file is read anew on each call, so a call made while the worker is still running
        // returns the lines that have reached the file by then. LogThenShowLinesReachTheLogFirst
        // depends on this.
        std::vector<std::string> out;
        for (const std::string& line : ReadRunLog(path_).lines) {
            out.push_back(WithoutStamp(line));
        }
        return out;
    }

  private:
    std::string path_;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Records what the engine wrote to the line between its pauses, on a clock that only
// the pauses move. At each pause it first waits until the bytes the script expects by
// that time have come, so the record does not depend on how fast the kernel moves them.
class WireSleeper final : public Sleeper {
  public:
    // Bytes that came between two pauses, with the sleeper's own clock at the time. The defaulted
    // comparison lets a test compare a whole record with its script in one EXPECT_EQ.
    struct Event {
        int64_t atMs;
        std::string bytes;
        bool operator==(const Event&) const = default;
    };

    // The port is held by reference and must outlive the sleeper. The script only tells SleepMs()
    // how many bytes to wait for; whether they are the right ones is left to the test, which
    // compares Events() with it.
    WireSleeper(PtyPort& port, std::vector<Event> script, std::function<void()> onWakeWord)
        : port_(port), script_(std::move(script)), onWakeWord_(std::move(onWakeWord)) {}

    // Adds up the script's bytes due by now_, reads until that many have come in total, stores the
    // new ones as one event and then moves the clock. In the automatic case the total wanted is 10
    // bytes at 1000 ms, 17 at 3000, 24 at 3001 and 37 at 3002.
    void SleepMs(int ms) override {
        size_t want = 0;
        for (const Event& e : script_) {
            if (e.atMs <= now_) {
                want += e.bytes.size();
            }
        }
        std::string fresh;
        uint8_t buffer[256];
        // The read comes before the comparison, so at least one read is made even when nothing is
        // due, and bytes the script does not expect are recorded too. The result is ignored on
        // purpose: a word that fails to come within 2 s leaves a gap in the record, and the test's
        // comparison reports it.
        WaitUntil(
            [&] {
                const int n = port_.Read(buffer, sizeof buffer, 0);
                if (n > 0) {
                    fresh.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
                }
                return seen_ + fresh.size() >= want;
            },
            2000);
        if (!fresh.empty()) {
            seen_ += fresh.size();
            events_.push_back({now_, fresh});
            // The flag makes the callback run once, however many wake words follow. The callback
            // stops the worker, which keeps further passes of the wake word out of the record.
            if (fresh.find("@@@@@@") != std::string::npos && !woke_) {
                woke_ = true;
                onWakeWord_();
            }
        }
        // The clock moves after the record is made, so an event carries the time at which its
        // bytes were written, not the time after the pause that follows them.
        now_ += ms;
    }
    // Whatever limit is asked for, the answer is 0, and the clock stays where it is: only
    // SleepMs() moves it.
    int WaitLimitMs(int) override { return 0; }

    // No lock guards the record, which grows while the worker runs, so read it once
    // WaitThreadEnd() has returned true.
    const std::vector<Event>& Events() const { return events_; }

  private:
    PtyPort& port_;
    std::vector<Event> script_;
    std::function<void()> onWakeWord_;
    std::vector<Event> events_;
    int64_t now_ = 0;
    // Counts the bytes of all pauses together, as the wanted total does; bytes that arrive early
    // are thus not waited for a second time.
    size_t seen_ = 0;
    bool woke_ = false;
};

// The shown and the logged line are separate fields because they differ in the automatic case: the
// window's text ends in an exclamation mark and the log's does not.
struct RestartCase {
    const char* name;
    bool autoRestart;
    const char* shownLine;
    const char* loggedLine;
    std::vector<WireSleeper::Event> wire;
};

// Nothing answers on the pseudo-terminal; the first wake word stops the worker instead, which is
// why both cases take the failure ending. The download rate of 460800 differs from the product's
// commBaud of 115200, so the final check can tell that the switch took place.
TEST(SlaveSerialRestart, WordsAndPausesOnTheWireThenTheDownloadRate) {
    // The times follow from the pauses: 1000 ms before the first word, 2000 ms after unlogall and
    // 1 ms between resets. The last reset and the first wake word share the event at 3002 because
    // no pause lies between them; a pause added there would split it.
    const RestartCase cases[] = {
        {"automatic",
         true,
         "正在自动重启板卡!",
         "正在自动重启板卡",
         {{1000, "unlogall\r\n"},
          {3000, "reset\r\n"},
          {3001, "reset\r\n"},
          {3002, "reset\r\n@@@@@@"}}},
        {"manual", false, "请对板卡重新上电......", "请对板卡重新上电......", {{1000, "@@@@@@"}}},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string package = dir.File("board.pkg");
        WriteFile(package, SlavePackageBytes(4096));
        std::unique_ptr<PtyPort> port = PtyPort::Open();
        ASSERT_TRUE(port);
        ProductInfo product = SlaveProduct(460800);
        const UpgradeSettings settings =
            SerialSettings(package, product, port->DevicePath(), c.autoRestart);

        ScopedRunLog log(dir.File("run.log"));
        SlaveRun run;
        // The lambda looks up run.worker when it is called, not here, where it is still null until
        // Start() creates it. The sleeper is put in place before Start() so that the worker's
        // first pause already goes through it.
        WireSleeper sleeper(*port, c.wire, [&run] { run.worker->RequestStop(); });
        ScopedSleeper scoped(sleeper);
        run.Start(settings);
        ASSERT_TRUE(run.WaitThreadEnd());

        // The whole record is compared, so an extra word, a missing one or a pause of another
        // length fails here.
        EXPECT_EQ(sleeper.Events(), c.wire);
        EXPECT_TRUE(run.target.HasText(c.shownLine));
        EXPECT_TRUE(Contains(log.Lines(), c.loggedLine));
        EXPECT_TRUE(run.target.HasText(kFailedEnd));
        uint32_t baud = 0;
        // A baud rate belongs to the terminal and not to one descriptor, so the test's own
        // descriptor still shows what the engine set last, after the worker has ended.
        ASSERT_EQ(GetTtyBaudRate(port->SlaveFd(), baud), 0);
        EXPECT_EQ(baud, 460800u);
    }
}

// On a real line the restart words take time to leave: the download rate may only be
// set once they have gone, or they leave at the wrong rate and the board never restarts.
TEST(SlaveSerialRestart, DownloadRateOnlyAfterTheRestartWordsHaveLeft) {
    TempDir dir;
    const std::string package = dir.File("board.pkg");
    WriteFile(package, SlavePackageBytes(4096));
    InstantSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    SlaveRun run;
    ScriptedLine line([&run](const std::vector<uint8_t>& arrived) {
        if (std::string(arrived.begin(), arrived.end()) == "@@@@@@") {
            run.worker->RequestStop();  // the restart is all this test looks at
        }
        // No bytes are returned for anything that arrives, so the engine gets no answer and goes
        // on until the stop request ends the run.
        return std::vector<uint8_t>{};
    });
    // This has to be in place before Start(), so that the made-up port name leads to the scripted
    // line and not to a device.
    ScopedSerialBackendFactory use(line.Factory());
    ProductInfo product = SlaveProduct(460800);
    run.Start(SerialSettings(package, product, "ttyScripted", true));
    ASSERT_TRUE(run.WaitThreadEnd());

    std::vector<std::string> written;
    bool rateSet = false;
    const std::vector<LineEvent> events = line.Record().Events();
    // Walks the record up to the first switch to 460800. Settings of other rates are passed over,
    // and what follows the switch is of no interest here.
    for (size_t i = 0; i < events.size() && !rateSet; ++i) {
        const LineEvent& e = events[i];
        if (e.call == LineCall::kWrite) {
            written.emplace_back(e.bytes.begin(), e.bytes.end());
            // Guards the look at the next event: a write that is the last thing recorded has no
            // drain after it and must fail, not read past the end.
            ASSERT_LT(i + 1, events.size());
            EXPECT_EQ(events[i + 1].call, LineCall::kDrain) << line.Record().Describe();
        } else if (e.call == LineCall::kSetBaud && e.value == 460800) {
            rateSet = true;
            // The line still holding bytes at this moment would send them at the new rate, so the
            // count of unsent bytes must be zero when the rate changes.
            EXPECT_EQ(e.unsent, 0u) << line.Record().Describe();
        }
    }
    EXPECT_TRUE(rateSet) << line.Record().Describe();
    // The wake word must be absent from this list: it belongs after the switch, at the download
    // rate, and the loop has stopped by then.
    EXPECT_EQ(written,
              (std::vector<std::string>{"unlogall\r\n", "reset\r\n", "reset\r\n", "reset\r\n"}));
}

// When the SilenceSleeper is told that the board is silent: not at all, before the run starts, or
// once the board itself reports through onQuiet that it has gone quiet. The last two serve the
// cases that end in a timeout.
enum class Quiet { kNever, kFromStart, kWhenBoardIsQuiet };

// One board behaviour and the ending it must lead to. lastLines is compared with the tail of the
// window's texts only, as the lines before it differ from case to case. A null boardWord skips the
// look into the run log.
struct OutcomeCase {
    const char* name;
    SlaveBoardOptions board;
    bool autoRestart;
    Quiet quiet;
    bool succeeds;
    std::vector<std::string> lastLines;
    const char* boardWord;  // what the board printed last, as the run log must hold it
    int position = -1;      // the bar's last position after a failure (-1: not looked at)
};

// Options with a 20 ms flash time for quick runs. The change is applied last, so a test can
// override that value as well; a null change leaves it alone.
SlaveBoardOptions Board(std::function<void(SlaveBoardOptions&)> change = nullptr) {
    SlaveBoardOptions o;
    o.flashMs = 20;
    if (change) {
        change(o);
    }
    return o;
}

// Each case gets its own directory, board, log and worker, so no state passes from one to the
// next. Checks that concern one kind of case are switched by the case's own fields at the end of
// the loop.
TEST(SlaveSerialRun, EndsAsTheBoardBehaves) {
    using V = SlaveBoardOptions::Verdict;
    const char* kSucceedWord = "upgrade succeed";
    const std::vector<std::string> succeeded = {
        "下载升级包完成!", "板卡内部固件更新中,大概需要1-3分钟,请不要断电!", "板卡升级成功!"};
    const OutcomeCase cases[] = {
        {"automatic restart", Board(), true, Quiet::kNever, true, succeeded, kSucceedWord},
        {"manual power cycle", Board(), false, Quiet::kNever, true, succeeded, kSucceedWord},
        {"boot loader not in product mode", Board([](auto& o) { o.productMode = false; }), true,
         Quiet::kNever, true, succeeded, kSucceedWord},
        {"banner split over two reads", Board([](auto& o) { o.splitBanner = true; }), true,
         Quiet::kNever, true, succeeded, kSucceedWord},
        {"zero byte inside a chunk", Board([](auto& o) { o.zeroInBanner = true; }), true,
         Quiet::kNever, true, succeeded, kSucceedWord},
        {"upgrade failed",
         Board([](auto& o) { o.verdict = V::kFailed; }),
         true,
         Quiet::kNever,
         false,
         {"查询升级后状态为失败!", kFailedEnd},
         "upgrade failed",
         10},  // the whole package went: the bar stays full, in red
        {"no verdict",
         Board([](auto& o) { o.verdict = V::kNone; }),
         true,
         Quiet::kWhenBoardIsQuiet,
         false,
         {"查询升级后状态超时!", kFailedEnd},
         nullptr},
        {"silent board",
         Board([](auto& o) { o.silent = true; }),
         true,
         Quiet::kFromStart,
         false,
         {"进入升级状态未成功，请手动重启板卡，然后点击开始升级!", kFailedEnd},
         nullptr,
         0},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string package = dir.File("board.pkg");
        // The bar counts in units of 1024 bytes, so 10240 bytes give the range and the full
        // position of 10 that the cases expect.
        const std::vector<uint8_t> bytes = SlavePackageBytes(10240);
        WriteFile(package, bytes);
        SilenceSleeper sleeper;
        ScopedSleeper scoped(sleeper);
        sleeper.SetSilent(c.quiet == Quiet::kFromStart);
        SlaveBoardOptions options = c.board;
        // The board is to receive the package file as it stands, header included, so the file's
        // bytes serve as the expected image and not the body alone.
        options.expectedImage = bytes;
        if (c.quiet == Quiet::kWhenBoardIsQuiet) {
            // Silence is declared only when the board has nothing more to say. Declared from the
            // start, it would end the run at the restart, as in the silent case, and the missing
            // verdict would not be reached.
            options.onQuiet = [&sleeper] { sleeper.SetSilent(true); };
        }
        std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(options);
        ASSERT_TRUE(board);
        board->Start();
        ProductInfo product = SlaveProduct();
        const UpgradeSettings settings =
            SerialSettings(package, product, board->PortName(), c.autoRestart);

        ScopedRunLog log(dir.File("run.log"));
        SlaveRun run;
        // Plays the person at the board: the manual restart goes on only after a power cycle, and
        // the engine's request for it is the cue.
        run.target.SetLineHook([&board](const std::string& text) {
            if (text == "请对板卡重新上电......") {
                board->PowerCycle();
            }
        });
        run.Start(settings);
        ASSERT_TRUE(run.WaitThreadEnd());

        if (c.boardWord != nullptr) {
            const std::vector<std::string> lines = log.Lines();
            // The board's word may sit inside a longer logged line, so this searches within lines
            // where Contains() would want a full match.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(c.boardWord) != std::string::npos;
            })) << c.boardWord;
            for (const std::string& line : lines) {
                // The case with a zero byte in the banner is the one this aims at: the byte must
                // not be carried into the log along with the board's text.
                EXPECT_EQ(line.find('\0'), std::string::npos) << "a NUL in the run log";
            }
        }
        const std::vector<std::string> texts = run.target.Texts();
        // The length check comes first because the next statement steps back from the end by that
        // many texts.
        ASSERT_GE(texts.size(), c.lastLines.size());
        EXPECT_EQ(std::vector<std::string>(texts.end() - c.lastLines.size(), texts.end()),
                  c.lastLines);
        const std::vector<uint32_t> colours = run.target.BarColours();
        ASSERT_FALSE(colours.empty());
        EXPECT_EQ(colours.back(), c.succeeds ? kBarBlue : kBarRed);
        ASSERT_FALSE(run.target.StartStates().empty());
        // Checked for success and failure alike: the last start state the window receives must be
        // true, whichever way the run ended.
        EXPECT_TRUE(run.target.StartStates().back());
        if (c.position >= 0) {
            EXPECT_EQ(run.target.Position(), c.position);
        }
        if (c.succeeds) {
            EXPECT_EQ(run.target.RangeMax(), 10);
            EXPECT_EQ(run.target.Position(), 10);
            const std::vector<uint8_t> image = board->Image();
            // The received image may be longer than the package, so only its first bytes.size()
            // bytes are compared.
            ASSERT_GE(image.size(), bytes.size());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));
        }
        if (!c.board.productMode) {
            EXPECT_EQ(board->ProductModeSetups(), 1);
            EXPECT_TRUE(run.target.HasText("板卡为非产品模式,正在设置产品模式!"));
            const std::string wire = board->Transcript();
            // The bare line feed matters: the restart words end in a carriage return and a line
            // feed, so the three resets of the automatic restart do not match "reset\n" and only
            // the one that ends the setup is counted.
            for (const char* line :
                 {"\nset bootdelay 0\n", "set silent '1'\n", "save\n", "reset\n"}) {
                size_t count = 0;
                for (size_t at = wire.find(line); at != std::string::npos;
                     at = wire.find(line, at + 1)) {
                    ++count;
                }
                EXPECT_EQ(count, 1u) << line;
            }
        }
        if (c.board.silent) {
            std::string expected = "unlogall\r\nreset\r\nreset\r\nreset\r\n";
            // Each pass is 6 bytes, so the expected text is 31 bytes of restart words and 18006 of
            // wake words, 18037 in all.
            for (int pass = 0; pass < 3001; ++pass) {
                expected += "@@@@@@";
            }
            // The board may still be reading when the worker has ended, so the test waits for the
            // full length first. The exact comparison after it also catches any surplus bytes.
            EXPECT_TRUE(board->WaitFor(
                [&](const SlaveBoard& b) { return b.Transcript().size() >= expected.size(); },
                10000));
            EXPECT_EQ(board->Transcript(), expected);
        }
    }
}

// Paths are bytes: a package under a non-ASCII folder opens under the C locale too
// (the default for services and cron jobs), as validation opened it.
TEST(SlaveSerialRun, NonAsciiPackagePathUnderTheCLocale) {
    // Copied into a string because the pointer setlocale returns may be invalid after the next
    // call, which follows at once.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    TempDir dir;
    const std::string package = dir.File("固件-ü.pkg");
    const std::vector<uint8_t> bytes = SlavePackageBytes(4096);
    WriteFile(package, bytes);
    SilenceSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(Board());
    ASSERT_TRUE(board);
    board->Start();
    ProductInfo product = SlaveProduct();
    SlaveRun run;
    run.Start(SerialSettings(package, product, board->PortName(), true));
    ASSERT_TRUE(run.WaitThreadEnd());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(run.target.HasText("板卡升级成功!"));
}

// Two boards upgraded at once in one process: each worker writes the run log it was
// given, and nothing of one run lands in the other's log or in the process-wide one.
TEST(SlaveSerialRun, TwoWorkersAtOnceEachWriteTheirOwnLog) {
    TempDir dir;
    const std::string package = dir.File("board.pkg");
    const std::vector<uint8_t> bytes = SlavePackageBytes(8192);
    WriteFile(package, bytes);
    SilenceSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    // SerialSettings() stores the address of the product, so this one object serves both workers
    // and has to outlive them.
    ProductInfo product = SlaveProduct();

    // Members are destroyed in reverse order, so the worker goes first, then the log it writes to
    // and the board it talks to. Keep run last.
    struct Station {
        std::unique_ptr<SlaveBoard> board;
        RunLog log;
        std::string logPath;
        SlaveRun run;
    };
    Station boards[2];
    for (int i = 0; i < 2; ++i) {
        SlaveBoardOptions options = Board();
        options.expectedImage = bytes;
        boards[i].board = SlaveBoard::Open(options);
        ASSERT_TRUE(boards[i].board);
        boards[i].board->Start();
        boards[i].logPath = dir.File("run-" + std::to_string(i) + ".log");
        ASSERT_TRUE(boards[i].log.Open(boards[i].logPath, true));
    }
    // Both boards and logs are ready before either worker starts, and waiting is left to a loop of
    // its own; starting and waiting in one loop would run the workers one after the other.
    for (Station& b : boards) {
        b.run.Start(SerialSettings(package, product, b.board->PortName(), true), nullptr, &b.log);
    }
    for (Station& b : boards) {
        ASSERT_TRUE(b.run.WaitThreadEnd());
        b.log.Close();
    }

    EXPECT_FALSE(RunLog::Instance().IsOpen());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(boards[i].run.worker->Succeeded());
        std::vector<std::string> lines;
        for (const std::string& line : ReadRunLog(boards[i].logPath).lines) {
            lines.push_back(WithoutStamp(line));
        }
        EXPECT_TRUE(Contains(lines, "打开串口:" + boards[i].board->PortName() + "成功!"));
        // With two stations, 1 - i is the index of the other one. The port name is what tells the
        // two logs apart, as most other lines read the same in both.
        EXPECT_FALSE(Contains(lines, "打开串口:" + boards[1 - i].board->PortName() + "成功!"));
        // Exactly one success line: a second would mean that the other run's line had landed here
        // too.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "板卡升级成功!"), 1);
    }
}

TEST(SlaveSerialProgress, FollowerStaysTwoBelowTheEndUntilSuccess) {
    TempDir dir;
    const std::string package = dir.File("board.pkg");
    WriteFile(package, SlavePackageBytes(10240));
    SilenceSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    // A slow flash holds each ACK back, so the 100 ms follower gets its turns.
    std::unique_ptr<SlaveBoard> board =
        SlaveBoard::Open(Board([](auto& o) { o.blockDelayMs = 60; }));
    ASSERT_TRUE(board);
    board->Start();
    ProductInfo product = SlaveProduct();
    const UpgradeSettings settings = SerialSettings(package, product, board->PortName(), true);

    SlaveRun run;
    run.Start(settings);
    ASSERT_TRUE(run.WaitThreadEnd());

    ASSERT_TRUE(run.target.HasText("板卡升级成功!"));
    EXPECT_EQ(run.target.RangeMax(), 10);
    std::vector<int32_t> positions = run.PositionsAfterLastRange();
    // At least two positions are needed for the first and the last to be different entries.
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 10);
    // Drops the final 10, which only success may set. What remains came before it and must stay at
    // or below 10 - 2 = 8.
    positions.pop_back();
    for (int32_t pos : positions) {
        EXPECT_LE(pos, 8);
    }
}

// At ten line bits a byte, 4194304 bytes take about 364 s at 115200 baud, just over 6 minutes,
// while the expected estimate is 9: it lies above the bare line time. The small package would need
// about 35 s at that rate, and the rows for it show that the estimate does not fall below one
// minute.
TEST(SlaveSerialProgress, EstimateLineMinutes) {
    struct Row {
        uint64_t size;
        uint32_t baud;
        int32_t minutes;
    };
    const Row rows[] = {{4194304, 115200, 9}, {4194304, 230400, 5}, {4194304, 460800, 3},
                        {400000, 115200, 1},  {400000, 230400, 1},  {400000, 460800, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(CQX_Config_Thread_Zephra_As_Slave::EstimateDownloadMinutes(r.size, r.baud),
                  r.minutes)
            << r.size << " bytes at " << r.baud;
    }
}

// A stop request during the transfer of a package too large for a 16-bit range: the
// bar got the true range, the board saw the transfer cancelled, the run failed.
TEST(SlaveSerialStop, EndsATransferPromptlyAndKeepsTheFullRange) {
    TempDir dir;
    const std::string package = dir.File("large.pkg");
    // 65 MiB is 68157440 bytes, or 66560 units of 1024. That is above 65535, and cut to 16 bits it
    // would read 1024, so a shortened range is easy to tell from the true one.
    const size_t size = (64u << 20) + (1u << 20);
    WriteFile(package, SlavePackageBytes(size));
    SilenceSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    std::unique_ptr<SlaveBoard> board =
        SlaveBoard::Open(Board([](auto& o) { o.blockDelayMs = 5; }));
    ASSERT_TRUE(board);
    board->Start();
    ProductInfo product = SlaveProduct();
    const UpgradeSettings settings = SerialSettings(package, product, board->PortName(), true);

    SlaveRun run;
    run.Start(settings);
    // The stop must fall inside the transfer, so the test waits for the line that announces it.
    // With 1024-byte blocks the 5 ms delays alone add up to over five minutes, and WaitThreadEnd()
    // gives up after 60 s, so a worker that finished the transfer first would fail the test.
    ASSERT_TRUE(
        WaitUntil([&] { return run.target.HasText("下载升级包进行中, 请耐心等待......"); }));
    run.worker->RequestStop();
    ASSERT_TRUE(run.WaitThreadEnd());

    EXPECT_EQ(run.target.RangeMax(), static_cast<int32_t>(size / 1024));
    const std::vector<std::string> texts = run.target.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "下载升级包失败!");
    EXPECT_EQ(texts.back(), kFailedEnd);
    const std::string cancelled = "transfer failed: the sender cancelled";
    // The board notes the cancellation in its own time, possibly after the worker has ended, so
    // its events are polled for up to 10 s.
    EXPECT_TRUE(board->WaitFor(
        [&](const SlaveBoard& b) {
            const std::vector<std::string> events = b.Events();
            return std::find(events.begin(), events.end(), cancelled) != events.end();
        },
        10000))
        << board->LastEvent();
}

// A stop after the board confirmed its updater and before the first block cancels the
// transfer the updater waits for: the board goes back to its application, and the next
// run restarts and upgrades it.
TEST(SlaveSerialStop, StopBeforeTheFirstBlockLeavesTheBoardReadyForTheNextRun) {
    TempDir dir;
    const std::string package = dir.File("board.pkg");
    const std::vector<uint8_t> bytes = SlavePackageBytes(10240);
    WriteFile(package, bytes);
    SilenceSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(Board());
    ASSERT_TRUE(board);
    board->Start();
    ProductInfo product = SlaveProduct();
    const UpgradeSettings settings = SerialSettings(package, product, board->PortName(), true);

    SlaveRun stopped;
    // The stop is tied to this line and not to a delay, which places it between the board's
    // confirmation and the first block on a machine of any speed.
    stopped.target.SetLineHook([&stopped](const std::string& text) {
        if (text == "板卡确认为产品模式,准备传输升级包!") {
            stopped.worker->RequestStop();
        }
    });
    stopped.Start(settings);
    ASSERT_TRUE(stopped.WaitThreadEnd());
    EXPECT_EQ(stopped.worker->Outcome().verdict, RunVerdict::kStopped);
    const std::string cancelled = "transfer failed: the sender cancelled";
    EXPECT_TRUE(board->WaitFor(
        [&](const SlaveBoard& b) {
            const std::vector<std::string> events = b.Events();
            return std::find(events.begin(), events.end(), cancelled) != events.end();
        },
        10000))
        << board->LastEvent();
    EXPECT_FALSE(board->ImageReceived());

    // A new worker and a new target, but the same board on the same port: this run succeeds only
    // if the stopped one left the board able to restart.
    SlaveRun next;
    next.Start(settings);
    ASSERT_TRUE(next.WaitThreadEnd());
    EXPECT_TRUE(next.worker->Succeeded()) << next.target.Texts().back();
    const std::vector<uint8_t> image = board->Image();
    ASSERT_GE(image.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));
}

// The lines the engine logs before it shows them are in the run log by the time the
// window gets them; the lines it shows first are not yet.
TEST(SlaveSerialRun, LogThenShowLinesReachTheLogFirst) {
    TempDir dir;
    const std::string package = dir.File("board.pkg");
    WriteFile(package, SlavePackageBytes(10240));
    SilenceSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(Board());
    ASSERT_TRUE(board);
    board->Start();
    ProductInfo product = SlaveProduct();
    ScopedRunLog log(dir.File("run.log"));
    std::map<std::string, bool> loggedWhenShown;
    SlaveRun run;
    run.target.SetLineHook([&](const std::string& text) {
        if (text == "请对板卡重新上电......") {
            board->PowerCycle();
        }
        // The log file is read while the line is being shown, which fixes the order of logging and
        // showing for that line. A text shown twice keeps the result of its last showing.
        loggedWhenShown[text] = Contains(log.Lines(), text);
    });
    run.Start(SerialSettings(package, product, board->PortName(), false));
    ASSERT_TRUE(run.WaitThreadEnd());
    ASSERT_TRUE(run.worker->Succeeded());

    const std::pair<const char*, bool> expected[] = {
        {"文件读取正确!", true},
        {"请对板卡重新上电......", true},
        {"板卡确认为产品模式,准备传输升级包!", false},
        {"下载升级包进行中, 请耐心等待......", false},
        {"下载升级包完成!", true},
        {"板卡内部固件更新中,大概需要1-3分钟,请不要断电!", true},
        {"板卡升级成功!", true},
    };
    for (const auto& [line, logged] : expected) {
        SCOPED_TRACE(line);
        // Needed before the lookup below: operator[] would insert false for a line that was never
        // shown, and the rows that expect false would then pass.
        ASSERT_EQ(loggedWhenShown.count(line), 1u);
        EXPECT_EQ(loggedWhenShown[line], logged);
    }
}

// The transfer's result counts in 32 bits (the acknowledged blocks, one more than the
// image fills): a package too long for that count is refused when it is read, before
// anything is allocated for it or sent.
TEST(SlaveSerialFailure, PackageTooLongForTheTransferCountIsRefused) {
    // The first size is 2147482624 bytes, exactly 2097151 blocks of 1024. One block more makes
    // 2147483648, one above INT32_MAX. The second size is the largest that still fits 32 signed
    // bits itself.
    for (const uint64_t size : {uint64_t{INT32_MAX} - 1023, uint64_t{INT32_MAX}}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string package = dir.File("huge.pkg");
        WriteFile(package, SlavePackageBytes(4096));
        // Growing the file keeps its first 4096 bytes, so the header stays that of a proper
        // package and the length is what differs.
        std::filesystem::resize_file(package, size);  // sparse: nothing is written
        std::unique_ptr<PtyPort> port = PtyPort::Open();
        ASSERT_TRUE(port);
        InstantSleeper sleeper;
        ScopedSleeper scoped(sleeper);
        ProductInfo product = SlaveProduct();

        SlaveRun run;
        run.Start(SerialSettings(package, product, port->DevicePath(), false));
        ASSERT_TRUE(run.WaitThreadEnd());
        // These are all the texts of the run: no request for a power cycle comes between them, so
        // the refusal happens before the engine turns to the board.
        EXPECT_EQ(run.target.Texts(), (std::vector<std::string>{"文件读取出错!", kFailedEnd}));
        EXPECT_EQ(run.worker->Outcome().failedStep, RunStep::kReadPackage);
    }
}

// The serial link failing under the engine: the driver's exception text is reported
// and the run takes its failure ending instead of ending the program.
TEST(SlaveSerialFailure, DriverExceptionEndsTheRunAsAFailure) {
    TempDir dir;
    const std::string package = dir.File("board.pkg");
    WriteFile(package, SlavePackageBytes(4096));
    std::unique_ptr<PtyPort> port = PtyPort::Open();
    ASSERT_TRUE(port);
    InstantSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    ProductInfo product = SlaveProduct();
    const UpgradeSettings settings = SerialSettings(package, product, port->DevicePath(), false);

    SlaveRun run;
    // The port goes away when the engine asks for the power cycle. By then it has been opened, so
    // the failure comes from a link in use and not from a failed open.
    run.target.SetLineHook([&port](const std::string& text) {
        if (text == "请对板卡重新上电......") {
            port->Vanish();
        }
    });
    run.Start(settings);
    ASSERT_TRUE(run.WaitThreadEnd());

    const std::vector<std::string> texts = run.target.Texts();
    ASSERT_GE(texts.size(), 2u);
    // Only the start of the report is fixed here; the rest is the driver's own wording.
    EXPECT_NE(texts[texts.size() - 2].find("Exception <"), std::string::npos)
        << texts[texts.size() - 2];
    EXPECT_EQ(texts.back(), kFailedEnd);
    EXPECT_EQ(run.target.BarColours().back(), kBarRed);
}

TEST(SlaveSerialFailure, PackageWithNothingBeyondItsHeader) {
    TempDir dir;
    const std::string package = dir.File("empty.pkg");
    // With a size of 48 the helper builds an empty body, so the file is a header and nothing else.
    WriteFile(package, SlavePackageBytes(48));
    std::unique_ptr<PtyPort> port = PtyPort::Open();
    ASSERT_TRUE(port);
    InstantSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    ProductInfo product = SlaveProduct();
    const UpgradeSettings settings = SerialSettings(package, product, port->DevicePath(), false);

    ScopedRunLog log(dir.File("run.log"));
    SlaveRun run;
    run.Start(settings);
    ASSERT_TRUE(run.WaitThreadEnd());
    // The reason goes to the run log only; the window gets the failure end.
    EXPECT_EQ(run.target.Texts(), std::vector<std::string>{kFailedEnd});
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Firmware文件内容为空!");
    EXPECT_EQ(lines.back(), kFailedEnd);
}

TEST(SlaveLinkType, UnknownTypeShowsTheBoxThatEndsTheProgram) {
    ProductInfo product = SlaveProduct();
    UpgradeSettings settings;
    settings.product = &product;
    settings.linkType = static_cast<Link>(7);

    SlaveRun run;
    run.Start(settings);
    // Waits for the box and not for the end of the thread, since the box is the outcome this test
    // is about.
    EXPECT_TRUE(WaitUntil([&] { return !run.target.Boxes().empty(); }));
    // The worker is destroyed before the boxes are counted, so a second one cannot turn up after
    // the count.
    run.worker.reset();

    // The engine ends nothing itself: its window ends the program once the box is closed.
    const std::vector<MessageBoxRequest> boxes = run.target.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Thread Zephra As Slave : 不支持的数据连接类型!");
    EXPECT_TRUE(boxes[0].endsProgram);
    EXPECT_TRUE(run.target.Texts().empty());
}

}  // namespace
}  // namespace qxv::test
