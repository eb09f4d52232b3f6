#pragma once
// One end of a pseudo-terminal pair standing in for a board's serial line. The driver
// opens the slave device (or a symlink to it); the simulated board talks on the master.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qxv {

class PtyPort {
  public:
    // Opens a pseudo-terminal pair, makes the slave side raw at once (nothing echoed,
    // 8N1, no flow control), keeps the slave fd open itself so the driver may close and
    // reopen the device, and, when linkPath is not empty, makes linkPath a symlink to the
    // slave device (replacing an old symlink). Null on failure.
    static std::unique_ptr<PtyPort> Open(const std::string& linkPath = "");
    ~PtyPort();  // closes everything, removes the symlink
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    const std::string& DevicePath() const { return devicePath_; }  // /dev/pts/N
    const std::string& LinkPath() const { return linkPath_; }
    int MasterFd() const { return vanished_.load() ? -1 : masterFd_; }
    // The slave fd this object keeps open (-1 after Vanish). A child process such as a
    // third-party receiver may be given it as its standard input and output.
    int SlaveFd() const { return vanished_.load() ? -1 : slaveFd_; }

    // Waits up to timeoutMs (0: only what is queued now) and reads what is there.
    // Returns the count, 0 on time-out, -1 when the link is closed. Whatever is queued
    // comes in one system read, however little the caller asks for; the rest waits here
    // for the next Read, as it would in a board's receive buffer.
    int Read(uint8_t* buffer, size_t capacity, int timeoutMs);
    bool ReadByte(uint8_t& byte, int timeoutMs);
    // Reads exactly size bytes unless the time-out (for the whole call) runs out or the
    // link closes; returns how many came.
    size_t ReadExact(uint8_t* buffer, size_t size, int timeoutMs);
    bool Write(const void* data, size_t size);  // all of it (loops), false on failure
    bool WriteText(std::string_view text);
    void DiscardInput();  // drops what is queued from the driver
    // Closes both fds: the device disappears. Safe while another thread reads or writes.
    void Vanish();

  private:
    PtyPort() = default;

    // Bytes read from the master but not yet asked for.
    int TakeReadAhead(uint8_t* buffer, size_t capacity);

    std::atomic<bool> vanished_{false};
    std::mutex readAheadMutex_;
    std::vector<uint8_t> readAhead_;
    size_t readAheadAt_ = 0;
    int masterFd_ = -1;
    int slaveFd_ = -1;
    std::string devicePath_;
    std::string linkPath_;
};

}  // namespace qxv
