#pragma once
// Carries bytes between the boards' ends of two pseudo-terminals, optionally at the pace
// of a real line (10 bits per byte at the baud rate, each direction on its own), and
// marks when the XMODEM data phase from a to b begins and ends.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sim/pty_port.h"

namespace qxv::test {

class PtyRelay {
  public:
    struct Marks {
        int64_t firstBlockNs = -1;  // the first block's first byte went onto the line
        int64_t eotNs = -1;         // the first EOT after the blocks went onto the line
        uint64_t bytesAtoB = 0;
        uint64_t bytesBtoA = 0;
    };

    // baudRate 0: no pacing, bytes pass as soon as they come. latencyUs holds back a
    // byte that finds its direction idle, as a USB adapter does.
    PtyRelay(PtyPort& a, PtyPort& b, uint32_t baudRate, int latencyUs = 0);
    // The same between any two descriptors: a side whose pseudo-terminal is already
    // spoken on at its master (a simulated board) is relayed through its slave side.
    PtyRelay(int aFd, int bFd, uint32_t baudRate, int latencyUs = 0);
    ~PtyRelay();
    PtyRelay(const PtyRelay&) = delete;
    PtyRelay& operator=(const PtyRelay&) = delete;

    Marks GetMarks();
    void Stop();

  private:
    void Run();

    const int aFd_;
    const int bFd_;
    const int64_t byteNs_;
    const int64_t latencyNs_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Marks marks_;
    std::thread thread_;
};

}  // namespace qxv::test
