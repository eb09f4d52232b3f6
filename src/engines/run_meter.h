#pragma once
// Live figures of an upgrade run, written by the worker and read by any thread while the
// run goes on: the step it is in and how far its transfers have come.

#include <atomic>
#include <cstdint>

#include "engines/run_outcome.h"
#include "serial/serial_driver.h"

namespace qxv {

struct RunMeter {
    std::atomic<RunStep> step{RunStep::kNone};  // the step the run is in now
    // What the run's transfers carry in all, once the engine knows it (0 before).
    std::atomic<int64_t> bytesTotal{0};
    XmodemCounters xmodem;                // serial: added to by the XMODEM sender
    std::atomic<int64_t> streamBytes{0};  // TCP: bytes handed to the connection

    int64_t BytesDone() const { return xmodem.bytesAcked.load() + streamBytes.load(); }
};

}  // namespace qxv
