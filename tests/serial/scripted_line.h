#pragma once
// A serial device that exists only in memory, for pinning the order of what the driver
// does. What the driver writes reaches the peer only when the driver drains it, as on
// a real line where bytes take time to leave; the peer's answer then waits as input.
// Every call is recorded. Install it for the drivers a test (or an engine) creates:
//
//     ScriptedLine line(peer);
//     ScopedSerialBackendFactory use(line.Factory());

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "line_record.h"
#include "serial/serial_backend.h"

namespace qxv::test {

class ScriptedLine {
  public:
    // Given the bytes that have just left the line (one drain's worth), returns the
    // peer's answer. Called on the driver's thread; it must not call back into the line.
    using Peer = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& arrived)>;

    explicit ScriptedLine(Peer peer = nullptr);

    // Queues input for the driver (a board's first byte).
    void Feed(const std::vector<uint8_t>& bytes);
    // Every byte that has left the line, in order.
    std::vector<uint8_t> Wire() const;
    const LineRecord& Record() const { return record_; }

    // Backends on this line, one per driver; they all share its state.
    SerialBackendFactory Factory();

  private:
    class Backend;

    mutable std::mutex mutex_;
    Peer peer_;
    LineRecord record_;
    std::deque<uint8_t> input_;
    std::vector<uint8_t> unsent_;
    std::vector<uint8_t> wire_;
    bool open_ = false;
};

}  // namespace qxv::test
