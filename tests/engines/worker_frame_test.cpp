// The worker frame: thread and queue, reporting operations, Start's choice of worker.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/report_target.h"
#include "core/run_log.h"
#include "engines/recording_target.h"
#include "engines/upgrade_worker.h"
#include "package/product.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::RecordingTarget;

// Records the commands it handles; ends itself on the stop command like an engine.
class EchoThread final : public WorkerThread {
  public:
    // The thread is stopped and joined here because OnThreadMessage and ExitInstance write handled
    // and exited, which no longer exist once this destructor is done. A test that has already
    // joined loses nothing, since a repeated Join simply returns.
    ~EchoThread() override {
        PostQuit();
        Join();
    }
    std::vector<uintptr_t> handled;
    bool exited = false;

  protected:
    // Runs on the worker thread and appends without a lock, so a test may read handled only after
    // Join. Other message numbers leave no trace.
    void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t) override {
        if (message == WM_CONFIG_CMD) {
            handled.push_back(wParam);
        }
    }
    int ExitInstance() override {
        exited = true;
        return 0;
    }
};

TEST(WorkerThread, HandlesMessagesInOrderUntilQuit) {
    EchoThread thread;
    thread.PostThreadMessage(WM_CONFIG_CMD, 7);  // queued before the thread exists
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_FALSE(thread.CreateThread());
    thread.PostThreadMessage(WM_CONFIG_CMD, 1);
    thread.PostThreadMessage(WM_CONFIG_CMD + 1, 2);  // not ours
    thread.PostQuit();
    thread.PostThreadMessage(WM_CONFIG_CMD, 3);  // behind the quit: never handled
    thread.Join();
    thread.Join();
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_TRUE(thread.exited);
    // 7 comes first although it was posted before CreateThread, so the queue must keep messages
    // until a thread exists. 2 is missing because the handler filters its message number, 3
    // because it stood behind the quit.
    EXPECT_EQ(thread.handled, (std::vector<uintptr_t>{7, 1}));
}

// The settings point at the product and target beside them, so a Rig must outlive the use of the
// workers made from it. It must not be copied either: the copy's settings would still point into
// the first Rig.
struct Rig {
    RecordingTarget target;
    ProductInfo product;
    UpgradeSettings settings;
    Rig() {
        product.productName = "KA842";
        // Must follow the name, the one thing set in the product so far. The tests that expect a
        // master worker rely on the family found here.
        ClassifyProduct(product);
        settings.product = &product;
        settings.linkType = Link::kCom;
        settings.comPort = "/nonexistent/ttyQX";
        settings.window = &target;
    }
};

TEST(UpgradeWorker, ShowLineStampsTheTextAndEndsItWithCrLf) {
    Rig rig;
    auto worker = MakeWorkerFor(rig.settings, nullptr);
    worker->ShowLine("打开串口:COM3成功!");
    const auto lines = rig.target.RawLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} => 打开串口:COM3成功!\r\n)")))
        << lines[0];
}

TEST(UpgradeWorker, ReportsWithoutAWindowGoNowhere) {
    Rig rig;
    rig.settings.window = nullptr;
    auto worker = MakeWorkerFor(rig.settings, nullptr);
    worker->ShowLine("x");
    worker->SetProgressRange(5);
    worker->SetBarColour(kBarRed);
    worker->EnableStart(true);
    EXPECT_TRUE(rig.target.RawLines().empty());
    EXPECT_TRUE(rig.target.BarReports().empty());
}

TEST(UpgradeWorker, RangeKeepsTheWholeMaximum) {
    // A maximum cut to 16 bits would turn 65536 into 0 and 409601 into 16385, while 65535 would
    // still pass. Each value gets its own Rig, so exactly one report is there to check.
    for (const int32_t max : {0, 1, 65535, 65536, 409601}) {
        Rig rig;
        auto worker = MakeWorkerFor(rig.settings, nullptr);
        worker->SetProgressRange(max);
        ASSERT_EQ(rig.target.BarReports().size(), 1u);
        EXPECT_EQ(rig.target.RangeMax(), max);
    }
}

TEST(UpgradeWorker, BarColourAndPositionReachTheTargetInOrder) {
    Rig rig;
    auto worker = MakeWorkerFor(rig.settings, nullptr);
    worker->SetBarColour(kBarRed);
    worker->SetProgressPos(42);
    const auto sent = rig.target.BarReports();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].kind, test::BarReport::Kind::kColour);
    EXPECT_EQ(sent[0].value, static_cast<int64_t>(kBarRed));
    EXPECT_EQ(sent[1].kind, test::BarReport::Kind::kPos);
    EXPECT_EQ(sent[1].value, 42);
}

TEST(MakeWorkerFor, ChoosesTheWorkerByFamilyAndCopiesTheSettings) {
    Rig rig;
    auto master = MakeWorkerFor(rig.settings, nullptr);
    ASSERT_NE(master, nullptr);
    EXPECT_NE(dynamic_cast<CQX_Config_Thread_Zephra_As_Master*>(master.get()), nullptr);
    EXPECT_EQ(master->Settings().comPort, rig.settings.comPort);
    EXPECT_EQ(master->Settings().window, &rig.target);

    // Reaches the next worker without touching the settings, because they hold a pointer to this
    // product.
    rig.product.family = kFamilySlave;
    auto slave = MakeWorkerFor(rig.settings, nullptr);
    EXPECT_NE(dynamic_cast<CQX_Config_Thread_Zephra_As_Slave*>(slave.get()), nullptr);

    rig.settings.product = nullptr;
    EXPECT_EQ(MakeWorkerFor(rig.settings, nullptr), nullptr);
}

// A run that fails at once (no such port) shows the frame's life cycle: one run per
// worker, the stop command enables Start and ends the thread, a new worker runs again.
TEST(MasterWorker, RunsOncePerWorkerAndEndsThroughTheStopCommand) {
    test::TempDir dir;
    ASSERT_TRUE(RunLog::Instance().Open(dir.File("log.txt"), true));
    Rig rig;
    for (int run = 1; run <= 2; ++run) {
        auto worker = MakeWorkerFor(rig.settings, nullptr);
        ASSERT_TRUE(worker->CreateThread());
        worker->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
        worker->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);  // ignored
        // The test posts no quit, so Join returns only because the failed run ends its own thread.
        // The flags are read afterwards, when the worker can no longer change them.
        worker->Join();
        EXPECT_TRUE(worker->IsFinished());
        EXPECT_TRUE(worker->RunFinished());
        EXPECT_FALSE(worker->Succeeded());
    }
    RunLog::Instance().Close();
    const auto texts = rig.target.Texts();
    // One failure text per run: a second start command that was carried out could push the count
    // above 2.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "升级失败!"), 2);
    EXPECT_EQ(rig.target.StartStates(), (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace qxv
