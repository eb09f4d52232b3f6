// Ports appearing and disappearing while the program runs: the folder stand-in with links
// to pseudo-terminals coming and going, and a wait that Stop ends.

#include "serial/port_monitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/pty_port.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

namespace fs = std::filesystem;

TEST(PortMonitor, FolderStandInTellsALinkAppearingAndDisappearing) {
    test::TempDir dir;
    std::string problem;
    std::unique_ptr<PortMonitor> monitor = CreateFolderPortMonitor(dir.path().string(), &problem);
    ASSERT_NE(monitor, nullptr) << problem;
    // Guards told, since the listener need not run on the test's own thread.
    std::mutex mutex;
    std::vector<PortChange> told;
    monitor->SetListener([&](const PortChange& change) {
        const std::lock_guard<std::mutex> lock(mutex);
        told.push_back(change);
    });
    auto board = PtyPort::Open();
    ASSERT_NE(board, nullptr);
    const std::string link = dir.File("slot-1");

    // A waiter takes the count, then waits with it: a change in between is not missed.
    uint64_t seen = monitor->Changes();
    fs::create_symlink(board->DevicePath(), link);
    // The count was taken as 0 before the link was made, so a change that lands before this call
    // makes it return at once. It hands back the new count, 1, which the next wait starts from.
    // Waiting here also keeps the two steps apart as two changes.
    seen = monitor->WaitForChange(seen);
    EXPECT_EQ(seen, 1u);
    fs::remove(link);
    seen = monitor->WaitForChange(seen);
    EXPECT_EQ(seen, 2u);

    const std::lock_guard<std::mutex> lock(mutex);
    // Counts on the listener having been told of a change before the wait for that change returns;
    // otherwise told could still hold one entry here.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].appeared);
    // The name told is the link's full path in the watched folder, not the pseudo-terminal it
    // points to.
    EXPECT_EQ(told[0].names, std::vector<std::string>{link});
    EXPECT_FALSE(told[1].appeared);
    EXPECT_EQ(told[1].names, std::vector<std::string>{link});
}

TEST(PortMonitor, StopEndsEveryWaitNowAndLater) {
    test::TempDir dir;
    std::string problem;
    std::unique_ptr<PortMonitor> monitor = CreateFolderPortMonitor(dir.path().string(), &problem);
    ASSERT_NE(monitor, nullptr) << problem;
    // A value the count cannot have here, so the 0 checked below must come from the waiter.
    uint64_t ended = 99;
    std::thread waiter([&] { ended = monitor->WaitForChange(monitor->Changes()); });
    // May run before the waiter has begun to wait or while it is waiting; the join returns only if
    // both orders end the wait.
    monitor->Stop();
    waiter.join();
    EXPECT_EQ(ended, 0u);
    EXPECT_TRUE(monitor->Stopped());
    // 0 is still the current count, so without the stop this call would have nothing to return
    // for.
    EXPECT_EQ(monitor->WaitForChange(0), 0u);
}

TEST(PortMonitor, AFolderThatCannotBeWatchedIsRefusedWithTheReason) {
    test::TempDir dir;
    test::WriteFile(dir.File("file"), {1});
    // One folder that does not exist and one path that is a plain file; each must give null and a
    // reason naming the path.
    for (const std::string& folder : {dir.File("missing"), dir.File("file")}) {
        std::string problem;
        EXPECT_EQ(CreateFolderPortMonitor(folder, &problem), nullptr) << folder;
        EXPECT_NE(problem.find("cannot watch " + folder), std::string::npos) << problem;
    }
}

}  // namespace
}  // namespace qxv
