// The upgrade window's behaviour without a toolkit: a face that records what the session
// shows, and serves the workers' reports on the test's thread as a window serves them on
// its own.

#include "session/window_session.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/run_log.h"
#include "core/sleeper.h"
#include "package/package_builder.h"
#include "package/product.h"
#include "support/board_gate.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

class RecordingFace final : public WindowFace, public ReportTarget {
  public:
    WindowSession session{*this, *this};

    // WindowFace
    void ShowRunButtons(bool start, bool settings) override {
        startShown = start;
        settingsShown = settings;
    }
    void ShowVerdict(const WindowVerdict& verdict) override { verdict_ = verdict; }
    void AppendOwnLine(const std::string& line) override { ownLines.push_back(line); }
    void CallVerdictDueAfter(int) override { ++verdictCallsDue; }
    void ServeReportsUntil(const std::function<bool()>& done) override {
        ++serves;
        if (onServe) {
            onServe();
        }
        // The operator closes the window again while it waits for the worker.
        if (serves == 1) {
            session.Close(99);
        }
        while (!done()) {
            ServeReports();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void EndModal(int result) override { ends.push_back(result); }
    void HoldInput(bool hold) override { holds.push_back(hold); }
    void ShowBar(const std::vector<BarMessage>&) override {}
    void ShowTarget(const std::string& text) override { target = text; }
    void StartWaitClock() override {}
    bool ConfirmClose() override {
        ++questions;
        return closeAnswer;
    }

    // ReportTarget: from the worker's thread, handled on the test's thread.
    void AppendInfoLine(const std::string&) override {}
    void SetProgressRange(int32_t) override {}
    void SetProgressPos(int32_t) override {}
    void SetBarColour(uint32_t) override {}
    void EnableStart(bool enable) override {
        std::unique_lock<std::mutex> lock(mutex_);
        reports_.push_back(enable);
        handled_.wait(lock, [&] { return reports_.empty(); });
    }

    // Handles the reports that wait; then each verdict call that came due.
    void ServeReports() {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!reports_.empty()) {
            session.StartEnabled(reports_.front());
            reports_.pop_front();
        }
        handled_.notify_all();
    }
    // Serves the window until the run's verdict is shown.
    bool AwaitVerdict() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (verdict_.title.empty() && std::chrono::steady_clock::now() < giveUp) {
            ServeReports();
            for (; verdictCallsDue > 0; --verdictCallsDue) {
                session.VerdictDue();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !verdict_.title.empty();
    }

    bool startShown = false;
    bool settingsShown = false;
    WindowVerdict verdict_;
    std::vector<std::string> ownLines;
    int verdictCallsDue = 0;
    int serves = 0;
    std::vector<int> ends;
    std::vector<bool> holds;
    std::string target;
    int questions = 0;
    std::function<void()> onServe;  // when the window starts waiting for the worker
    bool closeAnswer = true;

  private:
    std::mutex mutex_;
    std::condition_variable handled_;
    std::deque<bool> reports_;
};

// Every pause waits at the gate in use: a run that reached its first pause stays live
// until the test opens that gate, however slow the machine; after, pauses take no time.
// Waits on the port become pauses too.
class GatedSleeper final : public Sleeper {
  public:
    void SleepMs(int) override { gate_.load()->Arrive(); }
    int WaitLimitMs(int) override { return 0; }
    void Use(test::Gate& gate) { gate_ = &gate; }

  private:
    std::atomic<test::Gate*> gate_{nullptr};
};

struct Board {
    ProductInfo product;
    UpgradeSettings settings;
    explicit Board(std::string port, std::string productName = "KA842") {
        product.productName = std::move(productName);
        ClassifyProduct(product);
        settings.product = &product;
        settings.linkType = Link::kCom;
        settings.comPort = std::move(port);
    }
};

TEST(WindowSession, ARunDisablesStartAndSettingsThenShowsItsVerdict) {
    test::TempDir dir;
    ASSERT_TRUE(RunLog::Instance().Open(dir.File("log.txt"), true));
    RecordingFace face;
    int edits = 0;
    face.session.SetSettingsEditor([&]() -> std::optional<UpgradeSettings> {
        ++edits;
        return std::nullopt;
    });
    face.session.Opened();
    EXPECT_TRUE(face.startShown);
    EXPECT_TRUE(face.settingsShown);
    ASSERT_FALSE(face.ownLines.empty());  // where the run log is

    Board board("/nonexistent/ttyQX");
    face.session.CopySettings(board.settings);
    EXPECT_EQ(face.session.Settings().window, &face);
    for (int run = 1; run <= 2; ++run) {
        face.session.OnStart();
        EXPECT_FALSE(face.startShown);
        EXPECT_FALSE(face.settingsShown);
        face.session.OnSettings();  // not offered during a run
        EXPECT_EQ(edits, 0);
        ASSERT_TRUE(face.AwaitVerdict()) << run;
        EXPECT_EQ(face.verdict_.colour, kVerdictRed);
        EXPECT_TRUE(face.startShown);
        EXPECT_TRUE(face.settingsShown);
    }
    // A second run opens with the separator line.
    EXPECT_EQ(face.ownLines.size(), 2u);

    face.session.OnSettings();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(face.holds, (std::vector<bool>{true, false}));
    RunLog::Instance().Close();
}

TEST(WindowSession, ClosingDuringARunStopsItAndEndsTheWindowOnce) {
    test::TempDir dir;
    ASSERT_TRUE(RunLog::Instance().Open(dir.File("log.txt"), true));
    // A board that never answers, with a package and a line rate the port takes: the run
    // opens the port, reads the package and stays in its first pause until released.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    test::WriteFile(dir.File("board.pkg"),
                    BuildSlavePackage("KC6E9", 0, std::vector<uint8_t>(4096, 0x5A)));
    test::Gate firstRun;
    test::Gate secondRun;
    GatedSleeper pauses;
    pauses.Use(firstRun);
    ScopedSleeper scoped(pauses);
    RecordingFace face;
    face.onServe = [&firstRun] { firstRun.Open(); };
    face.session.Opened();
    Board board(name, "KC6E9");
    board.product.commBaud = 115200;
    board.product.downloadBaud = 115200;
    board.settings.packagePath = dir.File("board.pkg");
    face.session.CopySettings(board.settings);
    face.session.OnStart();
    ASSERT_TRUE(face.session.HasLiveWorker());

    // Exit during a run asks first: No leaves everything as it is.
    face.closeAnswer = false;
    face.session.OnExit();
    EXPECT_EQ(face.questions, 1);
    EXPECT_TRUE(face.ends.empty());
    EXPECT_TRUE(face.session.HasLiveWorker());
    face.closeAnswer = true;
    face.session.OnExit();
    EXPECT_EQ(face.questions, 2);  // asked once: the close that follows does not ask again
    // The second request, while the window waited, was ignored.
    EXPECT_EQ(face.ends, (std::vector<int>{kWindowResultOk}));
    EXPECT_EQ(face.serves, 1);
    EXPECT_FALSE(face.session.HasLiveWorker());
    // A window shown again starts afresh.
    EXPECT_FALSE(face.session.Closing());
    EXPECT_TRUE(face.startShown);
    pauses.Use(secondRun);
    face.session.OnStart();  // after the close: Start works again
    EXPECT_TRUE(face.session.HasLiveWorker());
    secondRun.Open();
    face.session.StopRunsAndWait();
    EXPECT_FALSE(face.session.HasLiveWorker());
    close(master);
    close(slave);
    RunLog::Instance().Close();
    // Both runs opened the port: what ended them was the close, not a failure of their own.
    int opened = 0;
    for (const std::string& line : test::ReadRunLog(dir.File("log.txt")).lines) {
        opened += line.find(std::string("打开串口:") + name + "成功") != std::string::npos;
    }
    EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace qxv
