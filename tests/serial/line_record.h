#pragma once
// What a test's serial backend records: every call the driver made on it, in order,
// with the bytes still unsent at that moment.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qxv::test {

enum class LineCall {
    kOpen,
    kLowLatencyOn,
    kWrite,
    kDrain,
    kSetBaud,
    kPurge,
    kPoll,  // the driver asked how many bytes wait (every Read does)
    kRead,
    kWaitReadable,
    kLowLatencyRestore,
    kClose,
};

struct LineEvent {
    explicit LineEvent(LineCall c, uint32_t v = 0, std::vector<uint8_t> b = {}, size_t u = 0)
        : call(c), value(v), bytes(std::move(b)), unsent(u) {}

    LineCall call;
    uint32_t value = 0;          // kOpen, kSetBaud: the rate; kPurge: flags; kWaitReadable: ms
    std::vector<uint8_t> bytes;  // kWrite: the bytes written; kRead: the bytes read
    size_t unsent = 0;           // bytes written but not yet gone from the line at the call
    int times = 1;               // kPoll, kWaitReadable: the same call this often in a row
};

class LineRecord {
  public:
    // Adds an event; a kPoll or kWaitReadable equal to the last event counts as a repeat.
    void Add(LineEvent event);
    std::vector<LineEvent> Events() const;
    std::vector<LineCall> Calls() const;
    // One word per event ("open lowlatency write(1029) drain poll*3 read(1) ..."), for
    // failure messages.
    std::string Describe() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LineEvent> events_;
};

const char* NameOf(LineCall call);

}  // namespace qxv::test
