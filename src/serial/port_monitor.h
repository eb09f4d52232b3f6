#pragma once
// Serial devices appearing and disappearing while the program runs. A monitor follows
// them on a thread of its own and tells each change to its listener and to whoever waits
// for one; Stop ends every wait at once. One backend per system (the device manager's
// events: udev on Linux, device notifications on Windows), and a stand-in that watches a
// folder where links to pseudo-terminals come and go.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qxv {

struct PortChange {
    bool appeared = false;  // else it disappeared
    // The names the system gave the device: its device path first, then its links
    // (by-path, by-id) where the backend knows them; on Windows the COM name when known
    // and the device interface's path. No names: changes were lost, look again.
    std::vector<std::string> names;
};

class PortMonitor {
  public:
    using Listener = std::function<void(const PortChange&)>;

    PortMonitor() = default;
    PortMonitor(const PortMonitor&) = delete;
    PortMonitor& operator=(const PortMonitor&) = delete;
    // Stops the backend's thread; no listener call runs after it.
    virtual ~PortMonitor() = default;

    // Called on the monitor's thread for every change, before the waiters are woken.
    // Set it before changes matter; it must not call back into the monitor's Stop.
    void SetListener(Listener listener);

    // How many changes were seen so far.
    uint64_t Changes() const;
    // Waits until more than `seen` changes were seen or the monitor is stopped; returns
    // Changes(). A waiter takes Changes() first, looks at the ports, then waits with it.
    uint64_t WaitForChange(uint64_t seen);
    // Ends every wait, now and later; the backend sees no more changes.
    void Stop();
    bool Stopped() const;

  protected:
    // The backend's thread tells a change.
    void Report(const PortChange& change);
    // The backend's thread ends its work when this becomes true (after Stop). A backend
    // also overrides WakeBackend to make its thread look.
    virtual void WakeBackend() {}

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::mutex listenerMutex_;
    Listener listener_;
    uint64_t changes_ = 0;
    bool stopped_ = false;
};

// The system's device events for serial devices; nullptr with the reason in *problem
// where the system offers none (no netlink socket in a container, say).
std::unique_ptr<PortMonitor> CreateSystemPortMonitor(std::string* problem);

// The stand-in: every entry created in or removed from folder is a device appearing or
// disappearing, named by its path. Linux only (inotify); elsewhere nullptr with the reason.
std::unique_ptr<PortMonitor> CreateFolderPortMonitor(const std::string& folder,
                                                     std::string* problem);

namespace port_monitor_internal {

// A backend made and opened: nullptr with the reason when it does not open.
template <typename Backend, typename... Args>
std::unique_ptr<PortMonitor> Opened(std::string* problem, Args&&... args) {
    auto monitor = std::make_unique<Backend>(std::forward<Args>(args)...);
    if (!monitor->Open(problem)) {
        return nullptr;
    }
    return monitor;
}

}  // namespace port_monitor_internal

}  // namespace qxv
