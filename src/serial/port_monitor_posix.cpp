// Linux: udev's monitor for the system's tty devices, and inotify on a folder for the
// stand-in. Both are a descriptor that becomes readable on a change; one thread per
// monitor polls it beside a pipe that Stop writes to.

#include "serial/port_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace qxv {

namespace {

// The thread and its stop pipe; the backend reads its descriptor when it is readable.
class DescriptorMonitor : public PortMonitor {
  public:
    ~DescriptorMonitor() override { Finish(); }

  protected:
    // Starts the thread on fd; false with the reason when the pipe cannot be made.
    bool Begin(int fd, std::string* problem) {
        if (::pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            *problem = std::string("cannot make a pipe: ") + std::strerror(errno);
            return false;
        }
        thread_ = std::thread([this, fd] { Follow(fd); });
        return true;
    }
    // Ends the thread; a backend calls it first in its destructor, before it frees what
    // the thread reads.
    void Finish() {
        Stop();
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int& fd : wake_) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    // Reads what is queued on the descriptor and reports each change.
    virtual void Drain() = 0;

    void WakeBackend() override {
        const char byte = 1;
        if (wake_[1] >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
        }
    }

  private:
    void Follow(int fd) {
        while (!Stopped()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (ready > 0 && (fds[0].revents & POLLIN) != 0 && !Stopped()) {
                Drain();
            } else if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return;
            }
        }
    }

    std::array<int, 2> wake_{-1, -1};
    std::thread thread_;
};

class UdevMonitor : public DescriptorMonitor {
  public:
    ~UdevMonitor() override {
        Finish();
        if (monitor_ != nullptr) {
            udev_monitor_unref(monitor_);
        }
        if (udev_ != nullptr) {
            udev_unref(udev_);
        }
    }

    bool Open(std::string* problem) {
        udev_ = udev_new();
        if (udev_ == nullptr) {
            *problem = "udev is not available";
            return false;
        }
        // "udev": the events after udevd made the device's links (by-path, by-id).
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ == nullptr) {
            *problem = std::string("no netlink socket for device events: ") + std::strerror(errno);
            return false;
        }
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            *problem = std::string("cannot receive device events: ") + std::strerror(errno);
            return false;
        }
        return Begin(udev_monitor_get_fd(monitor_), problem);
    }

  protected:
    void Drain() override {
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            if (action != nullptr && node != nullptr &&
                (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0)) {
                PortChange change;
                change.appeared = std::strcmp(action, "add") == 0;
                change.names.push_back(node);
                udev_list_entry* link = nullptr;
                udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(device)) {
                    change.names.push_back(udev_list_entry_get_name(link));
                }
                Report(change);
            }
            udev_device_unref(device);
        }
    }

  private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

class FolderMonitor : public DescriptorMonitor {
  public:
    explicit FolderMonitor(std::string folder) : folder_(std::move(folder)) {}
    ~FolderMonitor() override {
        Finish();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool Open(std::string* problem) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(
                           fd_, folder_.c_str(),
                           IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
            *problem = "cannot watch " + folder_ + ": " + std::strerror(errno);
            return false;
        }
        return Begin(fd_, problem);
    }

  protected:
    void Drain() override {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    Report(PortChange{});  // changes were lost: whoever waits looks again
                    continue;
                }
                if (event->len == 0) {
                    continue;
                }
                PortChange change;
                change.appeared = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
                change.names.push_back(folder_ + "/" + event->name);
                Report(change);
            }
        }
    }

  private:
    std::string folder_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<PortMonitor> CreateSystemPortMonitor(std::string* problem) {
    return port_monitor_internal::Opened<UdevMonitor>(problem);
}

std::unique_ptr<PortMonitor> CreateFolderPortMonitor(const std::string& folder,
                                                     std::string* problem) {
    return port_monitor_internal::Opened<FolderMonitor>(problem, folder);
}

}  // namespace qxv
