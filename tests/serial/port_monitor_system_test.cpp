// The system's own device monitor, made and closed where the system has one (Linux and,
// under Wine, Windows).

#include <gtest/gtest.h>

#include "serial/port_monitor.h"

namespace qxv {
namespace {

// The system's monitor (udev on Linux, which needs a netlink socket that some containers
// do not give; device notifications on Windows): no device comes or goes in a test, so it
// is made and closed.
TEST(PortMonitor, SystemMonitorOpensAndCloses) {
    std::string problem;
    std::unique_ptr<PortMonitor> monitor = CreateSystemPortMonitor(&problem);
    if (monitor == nullptr) {
        GTEST_SKIP() << "no system device monitor here: " << problem;
    }
    monitor->Stop();
    // Stopped: a wait returns at once, whatever came before.
    const uint64_t changes = monitor->Changes();
    EXPECT_EQ(monitor->WaitForChange(changes), changes);
    EXPECT_TRUE(monitor->Stopped());
    monitor.reset();
}

}  // namespace
}  // namespace qxv
